// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include "AudioUnits/Effects/EffectUnit.hpp"

namespace fw {

/// The platform's room reverb: a feedback delay network of eight lines mixed by a Hadamard matrix, fed
/// through a pre-delay and four series all-pass diffusers. The size sets the decay time (0.3 s at 0 %
/// to 6 s at 100 %), the damping how much faster high frequencies die away (a high shelf in every
/// line). Dry and reverberated sound are mixed with equal power.
class ReverbUnit final : public EffectUnit {
public:
    static constexpr AudioComponentDescription description{AudioComponentCode::effect, fourCC("mrev"),
                                                           AudioComponentCode::appleManufacturer, 0, 0};
    static constexpr const char* name = "Matrix Reverb";
    static constexpr float maximumPreDelay = 0.1f;

    /// Parameter addresses.
    enum Parameter : AUParameterAddress { dryWetMix = 0, size = 1, damping = 2, preDelay = 3 };

    /// The decay time (to −60 dB), in seconds, of a size in percent.
    static float decayTime(float sizePercent) noexcept;

    ReverbUnit(const AudioComponentDescription& description, AudioComponentInstantiationOptions options);
};

}  // namespace fw
