// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include "AudioUnits/Effects/EffectUnit.hpp"

namespace fw {

/// The platform's delay: a delay line of up to two seconds per channel whose output passes a low-pass
/// filter and is fed back into it, mixed with the input. A new delay time crossfades to the new tap, so
/// moving it neither clicks nor bends the pitch. The delay is the effect, so the unit reports no latency.
class DelayUnit final : public EffectUnit {
public:
    static constexpr AudioComponentDescription description{AudioComponentCode::effect, fourCC("dely"),
                                                           AudioComponentCode::appleManufacturer, 0, 0};
    static constexpr const char* name = "Delay";
    static constexpr float maximumDelayTime = 2.0f;

    /// Parameter addresses.
    enum Parameter : AUParameterAddress { wetDryMix = 0, delayTime = 1, feedback = 2, lowPassCutoff = 3 };

    DelayUnit(const AudioComponentDescription& description, AudioComponentInstantiationOptions options);
};

}  // namespace fw
