// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include "AudioUnits/Effects/EffectUnit.hpp"

namespace fw {

/// The platform's voice isolation: the noise suppressor of the real-time communication library at its
/// strongest level, in 10 ms frames, mixed with the input delayed to match it. The mix parameter sets
/// how much of the isolated voice is heard; the background level lets some of the removed sound back in.
class VoiceIsolationUnit final : public EffectUnit {
public:
    static constexpr AudioComponentDescription description{AudioComponentCode::effect, fourCC("vois"),
                                                           AudioComponentCode::appleManufacturer, 0, 0};
    static constexpr const char* name = "Voice Isolation";

    /// Parameter addresses.
    enum Parameter : AUParameterAddress { wetDryMix = 0, backgroundLevel = 1 };

    /// Throws AUError (formatNotSupported) from allocateRenderResources() for a rate that is not a whole
    /// number of samples per 10 ms, or when the suppressor cannot be made.
    VoiceIsolationUnit(const AudioComponentDescription& description, AudioComponentInstantiationOptions options);
};

}  // namespace fw
