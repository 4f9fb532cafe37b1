// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>

#include "FerrowaveCore/AirPlay/AirPlayClock.hpp"
#include "FerrowaveCore/AirPlay/AirPlayRateControl.hpp"
#include "FerrowaveCore/AirPlay/AirPlayStreamMap.hpp"
#include "Foundation/Time.hpp"
#include "Foundation/UnfairLock.hpp"

namespace fw {

/// One time line shared by every AirPlay receiver of a patch, so that they play in step. The first
/// receiver to stream creates the clock with `latencyFrames`; a later one joins it at the packet due
/// now, so that its frame f is due at the same instant as everybody else's. The last one to leave
/// drops the clock; the next receiver starts a new one.
///
/// The share also decides, once for all of them, which of the engine's output each stream frame plays
/// (the stream map): the engine's tap numbers its buffers here, and the share keeps a cushion of audio
/// in hand by reading a little faster or slower than the nominal ratio, so that the streams follow the
/// engine's clock, and jumps only when the engine's output is so late that no receiver could play it.
/// Whatever a catch-up does, every receiver does it at the same frame.
///
/// Thread: any (the receivers' speaker queues); every operation takes the lock briefly, but
/// advanceTap(), which the engine's tap calls without it.
class AirPlayClockShare {
public:
    /// The audio a stream keeps in hand beyond the frame due: it rides out the engine's pauses.
    static constexpr double cushionSeconds = 0.25;

    explicit AirPlayClockShare(std::uint32_t latencyFrames);

    struct Acquired {
        std::shared_ptr<AirPlayClock> clock;
        std::uint64_t startFrame = 0;
        /// The users of the clock with this one, counted at the same moment.
        std::int64_t users = 0;
    };

    /// Joins the current clock at the packet due `leadFrames` after `now`, or starts a new one whose
    /// frame 0 is due then (monotonic; the NTP start is the wall clock read at the same moment, plus
    /// the lead) and plays the tap's output of `now`. The lead gives a receiver's sender that much audio
    /// in hand before its first packet.
    Acquired acquire(MonoTime now, std::uint64_t leadFrames = 0);
    /// Leaves the clock; a release without a user changes nothing.
    void release();
    std::int64_t users() const;

    std::uint32_t latencyFrames() const noexcept { return latencyFrames_; }
    /// How late a packet may still leave: receivers play a frame twice the latency after it is due
    /// (0.5 s), and one that arrives 0.1 s before that still plays.
    double lateLimitSeconds() const noexcept;

    /// Numbers the tap's buffers: called once for each buffer the engine's tap delivers, before the
    /// feeders are given it, and returns the position of its first frame. Buffers of the engines a patch
    /// runs one after the other follow each other without a gap.
    /// Thread: the engine's tap (real time). Must not: allocate, log, throw, wait.
    std::int64_t advanceTap(std::uint32_t frames, double sampleRate, MonoTime now) noexcept;
    /// The position the next buffer gets. Thread: any.
    std::int64_t tapPosition() const noexcept { return tapPosition_.load(std::memory_order_acquire); }

    /// What the packet at stream frame `frame` of the current clock plays, for a receiver that holds
    /// it; before any, the tap's newest audio at the nominal ratio. Thread: a speaker queue.
    AirPlayPacketPlan plan(std::uint64_t frame);
    /// A receiver played the tap's output up to `position`: a jump back never plays it again.
    void played(double position) noexcept;

    /// The audio in hand beyond the frame due now, in seconds, as the tap's earliest buffers lately
    /// show it; nothing without a clock or while the tap is silent.
    std::optional<double> cushionNow() const;
    /// How much faster than the nominal ratio the streams read: 0.001 is 0.1 %.
    double rateCorrection() const;

private:
    /// Seconds since the share was made.
    double secondsAt(MonoTime time) const noexcept;
    /// The newest tap position, as the tap's earliest buffers of the last half second place it at
    /// `now`; nothing when the tap has not delivered for a while.
    std::optional<double> tapEstimate(MonoTime now) const noexcept;
    double nominalStep() const noexcept;
    /// Adds the map's segment from `frame` on. Under lock_.
    void steer(std::uint64_t frame);

    const std::uint32_t latencyFrames_;
    const MonoTime epoch_;

    // Written by the tap alone.
    std::atomic<std::int64_t> tapPosition_{0};
    std::atomic<double> tapRate_{0};
    std::atomic<std::int64_t> lastTapAt_;  // nanoseconds since epoch_
    // The earliest the tap's buffers arrived, as (end position − rate × seconds): the largest in the
    // current window and in the one before.
    std::atomic<std::int64_t> windowStart_;
    std::atomic<double> windowBest_{-std::numeric_limits<double>::infinity()};
    std::atomic<double> previousBest_{-std::numeric_limits<double>::infinity()};
    std::atomic<double> played_{-std::numeric_limits<double>::infinity()};

    mutable UnfairLock lock_;
    // Guarded by lock_; the clock is present exactly while there are users.
    std::shared_ptr<AirPlayClock> clock_;
    std::int64_t userCount_ = 0;
    AirPlayStreamMap map_;
    AirPlayRateControl control_;
    std::uint64_t nextSteer_ = 0;
    std::optional<MonoTime> lastSteer_;
};

}  // namespace fw
