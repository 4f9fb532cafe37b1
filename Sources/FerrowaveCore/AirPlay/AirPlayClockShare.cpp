// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/AirPlay/AirPlayClockShare.hpp"

#include <mutex>

#include "FerrowaveCore/AirPlay/NTP.hpp"

namespace fw {

AirPlayClockShare::Acquired AirPlayClockShare::acquire(MonoTime now, std::uint64_t leadFrames) {
    // Made outside the lock: a new clock is only published below, under it.
    auto fresh = std::make_shared<AirPlayClock>();
    fresh->setLatencyFrames(latencyFrames_);
    const MonoTime start = now + fromSeconds(static_cast<double>(leadFrames) / RAOPAudio::sampleRate);
    std::lock_guard lock(lock_);
    if (clock_ && userCount_ > 0) {
        ++userCount_;
        return {clock_, clock_->frameOffset(start), userCount_};
    }
    fresh->start(NTP::now() + NTP::duration(leadFrames, RAOPAudio::sampleRate), start);
    clock_ = std::move(fresh);
    userCount_ = 1;
    return {clock_, 0, 1};
}

void AirPlayClockShare::release() {
    std::shared_ptr<AirPlayClock> dropped;
    {
        std::lock_guard lock(lock_);
        userCount_ = userCount_ > 0 ? userCount_ - 1 : 0;
        if (userCount_ == 0) dropped = std::move(clock_);
    }
}

std::int64_t AirPlayClockShare::users() const {
    std::lock_guard lock(lock_);
    return userCount_;
}

}  // namespace fw
