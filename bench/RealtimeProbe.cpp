// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "RealtimeProbe.hpp"

#include <algorithm>
#include <optional>

#include "Support/AllocationCounter.hpp"

namespace fw::bench {
namespace {
// Armed for the outermost scope; an optional, so that arming it allocates nothing.
thread_local std::optional<test::AllocationCounter> scopeCounter;
}  // namespace

// From here on each outermost scope reports to this probe, so it must outlive the scopes it
// watches.
RealtimeProbe::RealtimeProbe(Timing timing) : timed_(timing == Timing::on) { RealtimeScope::setWatcher(this); }

// Clears the watcher and does not put an earlier one back, so probes must not overlap.
RealtimeProbe::~RealtimeProbe() { RealtimeScope::setWatcher(nullptr); }

// The clock is read last here and first in ended(), which keeps the counter's own work out of the
// time.
void RealtimeProbe::began() noexcept {
    scopeCounter.emplace();
    if (timed_) began_ = std::chrono::steady_clock::now();
}

void RealtimeProbe::ended() noexcept {
    if (timed_) inside_ += std::chrono::steady_clock::now() - began_;
    // Without a counter armed on this thread, nothing is added.
    if (scopeCounter) allocations_ += scopeCounter->count();
    scopeCounter.reset();
}

void reportAllocations(benchmark::State& state, std::size_t allocations) {
    state.counters["allocations"] = test::AllocationCounter::supported() ? static_cast<double>(allocations) : -1.0;
}

void PeriodShare::report(benchmark::State& state) const {
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - began_).count();
    // At least 1, so a call before any iteration does not divide by zero. With a 0.01 s period,
    // 200 iterations in 0.1 s give 5 %.
    const double iterations = std::max<double>(1, static_cast<double>(state.iterations()));
    state.counters["periodShare%"] = 100 * elapsed / (iterations * periodSeconds_);
}

}  // namespace fw::bench
