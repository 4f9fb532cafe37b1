// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/AirPlay/AirPlayRateControl.hpp"

#include <algorithm>

namespace fw {
namespace {

// A critically damped loop with a natural time of 20 s: a cushion off by 20 ms settles within a minute
// without overshooting by more than a few milliseconds, and the tap's jitter moves the ratio only a
// little.
constexpr double kProportional = 0.1;  // per second
constexpr double kIntegral = 0.0025;   // per second squared

}  // namespace

double AirPlayRateControl::update(double error, double elapsed) noexcept {
    const double wanted = drift_ + kProportional * error;
    const double target = std::clamp(wanted, -limit, limit);
    // The drift is learned only while the correction can follow it, so that a long catch-up at the
    // limit does not wind it up.
    if (target == wanted) drift_ = std::clamp(drift_ + kIntegral * error * elapsed, -limit, limit);
    const double slew = slewPerSecond * elapsed;
    correction_ += std::clamp(target - correction_, -slew, slew);
    return correction_;
}

void AirPlayRateControl::restart() noexcept {
    correction_ = drift_;
}

}  // namespace fw
