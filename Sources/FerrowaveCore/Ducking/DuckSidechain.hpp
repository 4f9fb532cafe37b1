// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "CoreAudio/CoreAudioTypes.hpp"
#include "CoreAudio/PropertyValue.hpp"
#include "FerrowaveCore/Ducking/DuckEnvelope.hpp"
#include "Foundation/UnfairLock.hpp"

namespace fw {

class DuckBus;

/// The level detector of one ducking rule. It runs its own I/O procedure on the rule's microphone,
/// apart from any patch, so the microphone ducks its targets whether or not a patch captures it. Every
/// cycle it takes the peak of the microphone's input, advances an attack/release envelope toward the
/// rule's floor (at or above the threshold) or toward 1, and writes the gain into the rule's slot of
/// the duck bus.
///
/// Device, slot, bus and sample rate are fixed for the sidechain's life: a rule whose microphone changes
/// gets a new sidechain. Only the parameters change, through update().
///
/// Lifetime: the I/O procedure holds the sidechain by a plain pointer; stop(), which the destructor
/// calls, returns only once no cycle runs it any more, so a released sidechain is never called into.
class DuckSidechain {
public:
    /// What the envelope measures against, as the rule derives it.
    struct Params {
        /// Linear sample peak at or above which the targets are lowered.
        float thresholdLinear = 1;
        /// Linear gain the targets fall to; 1 lowers nothing.
        float floorGain = 1;
        float attackMs = 0;
        float releaseMs = 0;

        friend bool operator==(const Params&, const Params&) = default;
    };

    /// Rate used when the microphone reports none.
    static constexpr double fallbackSampleRate = 48000;

    /// A sidechain on the first listed device whose uid is `deviceUID` and which has input channels;
    /// null when there is none (the microphone is unavailable). Writes `slot` of `bus`, which must
    /// outlive it. Starts nothing. Thread: main queue.
    static std::unique_ptr<DuckSidechain> create(std::string deviceUID, int slot, const Params& params,
                                                 DuckBus& bus);
    /// Stops first (see stop()). Thread: main queue.
    ~DuckSidechain();
    DuckSidechain(const DuckSidechain&) = delete;
    DuckSidechain& operator=(const DuckSidechain&) = delete;

    /// Creates and starts the I/O procedure on the microphone; true when it runs, also when it already
    /// ran. On failure nothing half-made is left behind. A restart measures from 1.0 again, where stop()
    /// left the slot. Thread: main queue.
    bool start();
    /// New parameters; the next cycle measures against them. Thread: main queue.
    void update(const Params& params);
    /// Stops and destroys the I/O procedure, if there is one, and puts the slot back to 1.0 so the
    /// targets recover at once. Harmless when called again or when never started. Thread: main queue.
    void stop();

    /// Whether the microphone is still there: false once it has been unplugged, or when the hardware
    /// cannot say. What a periodic check uses to drop the sidechain of a vanished microphone, whose
    /// cycles have simply stopped (the slot then holds its last value until stop()).
    /// Thread: main queue (it asks the hardware layer).
    bool isAlive() const;

    const std::string& deviceUID() const noexcept { return deviceUID_; }
    int slot() const noexcept { return slot_; }
    AudioObjectID deviceID() const noexcept { return deviceID_; }
    /// The microphone's nominal rate when the sidechain was made.
    double sampleRate() const noexcept { return sampleRate_; }
    /// Whether the I/O procedure exists. Thread: main queue.
    bool isRunning() const noexcept { return ioProcID_.has_value(); }

    /// Runs one cycle on `input` as the microphone's I/O thread would, for tests and benchmarks that
    /// hand in their own buffer lists. Thread: the caller's, while the sidechain is not started.
    void captureForTesting(const AudioBufferList& input) noexcept { capture(input); }

private:
    DuckSidechain(std::string deviceUID, int slot, AudioObjectID deviceID, double sampleRate,
                  const Params& params, DuckBus& bus);

    /// One I/O cycle: peak, envelope step, slot write.
    /// Thread: the microphone's I/O thread (real time). Must not: allocate, log, throw, wait;
    /// paramsLock_ is only tried (a cycle that finds it taken keeps the parameters it had).
    void capture(const AudioBufferList& input) noexcept;

    const std::string deviceUID_;
    const int slot_;
    const AudioObjectID deviceID_;
    const double sampleRate_;
    DuckBus& bus_;
    std::optional<AudioDeviceIOProcID> ioProcID_;  // main queue only

    UnfairLock paramsLock_;
    Params params_;  // guarded by paramsLock_

    // The I/O thread's own: the parameters of its last cycle and the envelope.
    Params cycleParams_;
    DuckEnvelope envelope_;
};

}  // namespace fw
