// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include "AudioUnits/Effects/EffectUnit.hpp"

namespace fw {

/// The platform's one-band parametric equaliser: a peak or dip of a gain and a Q at a centre frequency.
class ParametricEQUnit final : public EffectUnit {
public:
    static constexpr AudioComponentDescription description{AudioComponentCode::effect, fourCC("pmeq"),
                                                           AudioComponentCode::appleManufacturer, 0, 0};
    static constexpr const char* name = "Parametric EQ";
    /// Parameter addresses.
    enum Parameter : AUParameterAddress { centerFrequency = 0, q = 1, gain = 2 };

    ParametricEQUnit(const AudioComponentDescription& description, AudioComponentInstantiationOptions options);
};

}  // namespace fw
