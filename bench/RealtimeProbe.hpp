// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>

#include "Foundation/RealtimeScope.hpp"

namespace fw::bench {

/// What a benchmark learns about the program's own audio-thread work while the probe lives: the
/// allocations made inside real-time scopes (the I/O blocks of the engine and the input bridge, apart
/// from the simulated hardware that calls them) and, when timed, the time spent there. Scopes run on one
/// thread at a time, as under the virtual time the benchmarks use.
class RealtimeProbe final : public RealtimeScope::Watcher {
public:
    enum class Timing { off, on };

    /// Timing reads the clock at each outermost scope's begin and end; leave it off where that would fall
    /// inside what a benchmark times itself.
    explicit RealtimeProbe(Timing timing = Timing::on);
    ~RealtimeProbe();
    RealtimeProbe(const RealtimeProbe&) = delete;
    RealtimeProbe& operator=(const RealtimeProbe&) = delete;

    void began() noexcept override;
    void ended() noexcept override;

    /// Seconds spent inside real-time scopes (0 without timing).
    double secondsInside() const noexcept { return std::chrono::duration<double>(inside_).count(); }
    /// Allocations made inside real-time scopes.
    std::size_t allocationsInside() const noexcept { return allocations_; }

private:
    bool timed_;
    std::chrono::steady_clock::time_point began_;
    std::chrono::steady_clock::duration inside_{};
    std::size_t allocations_ = 0;
};

/// Reports `allocations` as the counter "allocations"; −1 where the allocator cannot be counted
/// (sanitizer builds).
void reportAllocations(benchmark::State& state, std::size_t allocations);

/// Times a benchmark's loop from its construction and reports the time per iteration as a share of an
/// audio period of `periodSeconds`, in per cent, as the counter "periodShare%" (a plain number: the
/// library's rate counters would print it as a time).
class PeriodShare {
public:
    explicit PeriodShare(double periodSeconds)
        : periodSeconds_(periodSeconds), began_(std::chrono::steady_clock::now()) {}
    void report(benchmark::State& state) const;

private:
    double periodSeconds_;
    std::chrono::steady_clock::time_point began_;
};

}  // namespace fw::bench
