// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>

#include "FerrowaveCore/AirPlay/RAOPAudio.hpp"
#include "Foundation/Time.hpp"

namespace fw {

/// The time line of an AirPlay stream: frame 0 is due at one instant, given both as an NTP timestamp
/// (what the receiver is told) and as a monotonic instant (what the sender paces by, so that a step of
/// the wall clock neither stalls nor bursts the stream); every RTP time is the frame plus the latency.
///
/// Written only while it is being started, before other threads can see it; read from any thread
/// afterwards.
class AirPlayClock {
public:
    AirPlayClock() = default;

    /// Fixes frame 0: `now` is the wall clock as an NTP timestamp, `time` the same instant on the
    /// monotonic clock.
    void start(std::uint64_t now, MonoTime time) noexcept;
    bool isStarted() const noexcept { return startNTP_ != 0; }

    std::uint64_t startNTP() const noexcept { return startNTP_; }
    /// The far future until the clock is started.
    MonoTime startTime() const noexcept { return startTime_; }
    std::uint32_t latencyFrames() const noexcept { return latencyFrames_; }
    void setLatencyFrames(std::uint32_t frames) noexcept { latencyFrames_ = frames; }

    /// When frame `frames` is due, as an NTP timestamp (wrapping).
    std::uint64_t ntp(std::uint64_t frames) const noexcept;
    /// The RTP time of frame `frames`: the frame plus the latency, modulo 2³².
    std::uint32_t rtpTime(std::uint64_t frames) const noexcept;
    /// When frame `frames` is due on the monotonic clock.
    MonoTime deadline(std::uint64_t frames) const noexcept;
    /// The stream position due at `now`, in whole packets of 352 frames; 0 before the start or when
    /// the clock is not started.
    std::uint64_t frameOffset(MonoTime now) const noexcept;

private:
    std::uint64_t startNTP_ = 0;
    MonoTime startTime_ = MonoTime::max();
    std::uint32_t latencyFrames_ = RAOPAudio::latencyFrames;
};

}  // namespace fw
