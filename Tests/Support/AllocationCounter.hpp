// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstddef>

namespace fw::test {

/// Counts the heap allocations (malloc and its relatives, so also operator new and the C libraries)
/// that the current thread makes while the counter lives. Sanitizer builds replace the allocator, so
/// there nothing is counted and supported() is false.
class AllocationCounter {
public:
    AllocationCounter() noexcept;
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    std::size_t count() const noexcept;
    static bool supported() noexcept;

private:
    std::size_t start_;
};

}  // namespace fw::test
