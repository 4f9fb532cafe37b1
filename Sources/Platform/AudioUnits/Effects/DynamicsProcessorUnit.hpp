// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include "AudioUnits/Effects/EffectUnit.hpp"

namespace fw {

/// The platform's dynamics processor: a feed-forward compressor with a downward expander. A peak
/// detector (attack while the level rises, release while it falls), linked across channels, drives one
/// static curve: above the threshold the range up to full scale is squeezed into the head room (ratio
/// −threshold ÷ head room, at least 1:1); below the expansion threshold each dB the level falls lowers
/// the output by the expansion ratio in dB. The master gain follows.
class DynamicsProcessorUnit final : public EffectUnit {
public:
    static constexpr AudioComponentDescription description{AudioComponentCode::effect, fourCC("dcmp"),
                                                           AudioComponentCode::appleManufacturer, 0, 0};
    static constexpr const char* name = "Dynamics Processor";

    /// Parameter addresses.
    enum Parameter : AUParameterAddress {
        threshold = 0,
        headRoom = 1,
        expansionRatio = 2,
        expansionThreshold = 3,
        attackTime = 4,
        releaseTime = 5,
        masterGain = 6,
    };

    DynamicsProcessorUnit(const AudioComponentDescription& description, AudioComponentInstantiationOptions options);
};

}  // namespace fw
