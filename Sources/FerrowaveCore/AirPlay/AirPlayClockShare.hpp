// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <memory>

#include "FerrowaveCore/AirPlay/AirPlayClock.hpp"
#include "Foundation/Time.hpp"
#include "Foundation/UnfairLock.hpp"

namespace fw {

/// One time line shared by every AirPlay receiver of a patch, so that they play in step. The first
/// receiver to stream creates the clock with `latencyFrames`; a later one joins it at the packet due
/// now, so that its frame f is due at the same instant as everybody else's. The last one to leave
/// drops the clock; the next receiver starts a new one.
///
/// Thread: any (the receivers' speaker queues); every operation takes the lock briefly.
class AirPlayClockShare {
public:
    explicit AirPlayClockShare(std::uint32_t latencyFrames) : latencyFrames_(latencyFrames) {}

    struct Acquired {
        std::shared_ptr<AirPlayClock> clock;
        std::uint64_t startFrame = 0;
        /// The users of the clock with this one, counted at the same moment.
        std::int64_t users = 0;
    };

    /// Joins the current clock at the packet due `leadFrames` after `now`, or starts a new one whose
    /// frame 0 is due then (monotonic; the NTP start is the wall clock read at the same moment, plus
    /// the lead). The lead gives a receiver's sender that much audio in hand before its first packet.
    Acquired acquire(MonoTime now, std::uint64_t leadFrames = 0);
    /// Leaves the clock; a release without a user changes nothing.
    void release();
    std::int64_t users() const;

    std::uint32_t latencyFrames() const noexcept { return latencyFrames_; }

private:
    const std::uint32_t latencyFrames_;
    mutable UnfairLock lock_;
    // Guarded by lock_; the clock is present exactly while there are users.
    std::shared_ptr<AirPlayClock> clock_;
    std::int64_t userCount_ = 0;
};

}  // namespace fw
