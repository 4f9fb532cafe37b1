// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>

/// Counts the heap allocations a thread makes while it has counting switched on. The benchmark
/// executable replaces the global operator new for this; nothing else in the program counts.
namespace fw::bench::AllocationCounter {

/// Switches counting on or off for the calling thread.
void setCounting(bool on) noexcept;
/// Allocations counted so far, on all threads.
std::uint64_t count() noexcept;

/// Counts on the calling thread for its lifetime.
struct Scope {
    Scope() noexcept { setCounting(true); }
    ~Scope() { setCounting(false); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};

}  // namespace fw::bench::AllocationCounter
