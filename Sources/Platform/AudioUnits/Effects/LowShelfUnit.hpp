// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include "AudioUnits/Effects/EffectUnit.hpp"

namespace fw {

/// The platform's low-shelf filter: raises or lowers everything below its cut-off frequency.
class LowShelfUnit final : public EffectUnit {
public:
    static constexpr AudioComponentDescription description{AudioComponentCode::effect, fourCC("lshf"),
                                                           AudioComponentCode::appleManufacturer, 0, 0};
    static constexpr const char* name = "Low-Shelf";
    /// Parameter addresses.
    enum Parameter : AUParameterAddress { cutoffFrequency = 0, gain = 1 };

    LowShelfUnit(const AudioComponentDescription& description, AudioComponentInstantiationOptions options);
};

}  // namespace fw
