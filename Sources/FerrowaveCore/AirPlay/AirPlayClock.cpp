// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/AirPlay/AirPlayClock.hpp"

#include "FerrowaveCore/AirPlay/NTP.hpp"

namespace fw {

void AirPlayClock::start(std::uint64_t now, MonoTime time) noexcept {
    // A zero here reads as not started, so `now` must be nonzero.
    startNTP_ = now;
    startTime_ = time;
}

std::uint64_t AirPlayClock::ntp(std::uint64_t frames) const noexcept {
    return startNTP_ + NTP::duration(frames, RAOPAudio::sampleRate);
}

std::uint32_t AirPlayClock::rtpTime(std::uint64_t frames) const noexcept {
    // Frame 2³² gets the same RTP time as frame 0.
    return static_cast<std::uint32_t>(frames) + latencyFrames_;
}

MonoTime AirPlayClock::deadline(std::uint64_t frames) const noexcept {
    // Unstarted, startTime_ is already the maximum, and adding to it would overflow.
    if (!isStarted()) return MonoTime::max();
    return startTime_ + fromSeconds(static_cast<double>(frames) / RAOPAudio::sampleRate);
}

std::uint64_t AirPlayClock::frameOffset(MonoTime now) const noexcept {
    // Returning early also keeps a negative time span out of the unsigned cast below.
    if (!isStarted() || now <= startTime_) return 0;
    const auto frames = static_cast<std::uint64_t>(toSeconds(now - startTime_) * RAOPAudio::sampleRate);
    const auto packet = static_cast<std::uint64_t>(RAOPAudio::framesPerPacket);
    // Integer division rounds down: 1000 frames give 2 * 352 = 704.
    return frames / packet * packet;
}

}  // namespace fw
