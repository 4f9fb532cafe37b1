// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include "AudioUnits/Effects/EffectUnit.hpp"

namespace fw {

/// The platform's peak limiter: a look-ahead limiter whose output never exceeds its ceiling. The signal
/// is delayed by the attack time; the gain each sample needs is held over that window, released over
/// the decay time and smoothed by a moving average as long as the window, so the gain has come down
/// fully when a peak leaves the delay. Its latency is the attack time.
class PeakLimiterUnit final : public EffectUnit {
public:
    static constexpr AudioComponentDescription description{AudioComponentCode::effect, fourCC("lmtr"),
                                                           AudioComponentCode::appleManufacturer, 0, 0};
    static constexpr const char* name = "Peak Limiter";
    /// −1 dBFS: room for the peaks between samples that a later rate conversion brings out.
    static constexpr float ceiling = 0.891250938f;

    /// Parameter addresses.
    enum Parameter : AUParameterAddress { attackTime = 0, decayTime = 1, preGain = 2 };

    PeakLimiterUnit(const AudioComponentDescription& description, AudioComponentInstantiationOptions options);
};

}  // namespace fw
