// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Time.hpp"

/// A diagnosis of a microphone that stays silent inside a private aggregate device: six short-lived
/// aggregates of different make-up (the built-in microphone with and without the driver's clock, the
/// clock alone, with the taps of a few media programs, without the microphone, with tap auto-start
/// off), each run for 1.5 s with a procedure that only counts its calls; one result line per variant in
/// the log (category bridge). Changes no patch.
/// Thread: any but the main queue and real-time threads (it waits); the debug server runs it on a
/// thread of its own, one run at a time.
namespace fw::MicAggregateProbe {

/// Runs the six variants in order and logs "mictest — fertig". `wait` stands for the measuring time
/// (tests pass one that advances virtual time); by default the calling thread sleeps.
void run(const std::function<void(Duration)>& wait = {});

/// The right to run the probe, held by one run at a time: two at once would each put an aggregate on the
/// same microphone and spoil each other's counts. Released when the holder goes. Thread: any.
class RunSlot {
public:
    /// The slot, or none while another run holds it.
    static std::optional<RunSlot> take();
    RunSlot(RunSlot&& other) noexcept : held_(std::exchange(other.held_, false)) {}
    RunSlot& operator=(RunSlot&&) = delete;
    RunSlot(const RunSlot&) = delete;
    ~RunSlot();

private:
    RunSlot() = default;
    bool held_ = true;
};

/// Runs the probe on a thread of its own, which holds `slot` until the run has ended; returns at once.
/// Throws std::system_error when no thread can be made (the slot is then free again).
void start(RunSlot slot);

/// One variant: creates its aggregate, counts its calls over the measuring time and logs the result.
void probe(const std::string& label, const std::vector<std::string>& inputUIDs,
           const std::vector<std::string>& tapUIDs, const std::optional<std::string>& clockUID, bool tapAutoStart,
           const std::function<void(Duration)>& wait);

}  // namespace fw::MicAggregateProbe
