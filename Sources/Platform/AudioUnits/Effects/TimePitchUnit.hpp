// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include "AudioUnits/Effects/EffectUnit.hpp"

namespace fw {

/// The platform's time-pitch unit, as a real-time pitch shifter: the phase-vocoder stretcher of the
/// Rubber Band library in its real-time mode (finer engine, short window, pitch changes without
/// discontinuities). Its output goes through a queue that absorbs the stretcher's uneven delivery; the
/// queue starts with enough silence for 256-frame buffers and deepens by a buffer whenever a host's
/// buffers outrun it. A playback rate other than 1 has no meaning in a live chain, so only the pitch
/// is a parameter.
class TimePitchUnit final : public EffectUnit {
public:
    static constexpr AudioComponentDescription description{AudioComponentCode::effect, fourCC("nutp"),
                                                           AudioComponentCode::appleManufacturer, 0, 0};
    static constexpr const char* name = "Time-Pitch";

    /// Parameter addresses.
    enum Parameter : AUParameterAddress { pitch = 1 };

    TimePitchUnit(const AudioComponentDescription& description, AudioComponentInstantiationOptions options);
};

}  // namespace fw
