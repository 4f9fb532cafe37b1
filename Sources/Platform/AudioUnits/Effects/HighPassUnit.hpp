// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include "AudioUnits/Effects/EffectUnit.hpp"

namespace fw {

/// The platform's high-pass filter: a second-order high-pass whose resonance sets the response at the
/// cut-off relative to the flat (Butterworth) shape of 0 dB. It starts at 80 Hz, taking away rumble and
/// leaving a voice whole, because the default voice chain uses it as it comes.
class HighPassUnit final : public EffectUnit {
public:
    static constexpr AudioComponentDescription description{AudioComponentCode::effect, fourCC("hpas"),
                                                           AudioComponentCode::appleManufacturer, 0, 0};
    static constexpr const char* name = "High-Pass";
    /// Parameter addresses.
    enum Parameter : AUParameterAddress { cutoffFrequency = 0, resonance = 1 };

    HighPassUnit(const AudioComponentDescription& description, AudioComponentInstantiationOptions options);
};

}  // namespace fw
