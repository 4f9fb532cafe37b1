// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <chrono>
#include <cstdint>

#include "Foundation/RealtimeScope.hpp"

namespace fw::bench {

/// What a benchmark learns about the program's own audio-thread work: the allocations made inside
/// real-time scopes and, when timed, the time spent there (the I/O blocks of the engine and the input
/// bridge, apart from the simulated hardware that calls them). Installed for the lifetime of the probe.
class RealtimeProbe final : public RealtimeScope::Watcher {
public:
    enum class Timing { off, on };

    /// Timing reads the clock at each outermost scope's begin and end; leave it off where that would
    /// fall inside what a benchmark times itself.
    explicit RealtimeProbe(Timing timing = Timing::on);
    ~RealtimeProbe();
    RealtimeProbe(const RealtimeProbe&) = delete;
    RealtimeProbe& operator=(const RealtimeProbe&) = delete;

    void began() noexcept override { began_ = std::chrono::steady_clock::now(); }
    void ended() noexcept override { inside_ += std::chrono::steady_clock::now() - began_; }

    /// Seconds spent inside real-time scopes since the probe was made.
    double secondsInside() const noexcept { return std::chrono::duration<double>(inside_).count(); }
    /// Allocations (operator new of any form) made inside real-time scopes since the probe was made.
    std::uint64_t allocationsInside() const noexcept;

private:
    std::chrono::steady_clock::time_point began_;
    std::chrono::steady_clock::duration inside_{};
    std::uint64_t allocationsBefore_;
};

}  // namespace fw::bench
