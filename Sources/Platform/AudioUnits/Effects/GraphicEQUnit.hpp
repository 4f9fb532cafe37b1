// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include "AudioUnits/Effects/EffectUnit.hpp"

namespace fw {

/// The platform's graphic equaliser: ten octave bands (32 Hz … 16 kHz) or thirty-one third-octave
/// bands (20 Hz … 20 kHz), each a peak filter at a fixed frequency whose gain the user sets.
class GraphicEQUnit final : public EffectUnit {
public:
    static constexpr AudioComponentDescription description{AudioComponentCode::effect, fourCC("greq"),
                                                           AudioComponentCode::appleManufacturer, 0, 0};
    static constexpr const char* name = "Graphic EQ";
    static constexpr std::uint32_t maximumBands = 31;

    /// Parameter addresses: band b's gain is at b; numberOfBands is 0 for ten bands, 1 for thirty-one.
    enum Parameter : AUParameterAddress { numberOfBands = 10000 };

    /// The centre frequency of `band` with ten (`thirtyOneBands` false) or thirty-one bands.
    static float bandFrequency(std::uint32_t band, bool thirtyOneBands) noexcept;

    GraphicEQUnit(const AudioComponentDescription& description, AudioComponentInstantiationOptions options);
};

}  // namespace fw
