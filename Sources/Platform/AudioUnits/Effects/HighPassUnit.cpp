// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "AudioUnits/Effects/HighPassUnit.hpp"

#include <cmath>

#include "AudioUnits/Effects/BiquadKernel.hpp"

namespace fw {

namespace {

GlidingBiquad::Settings settingsFor(const EffectParameters& p) {
    // A second-order high-pass is Q times its pass-band level at the cut-off: 0 dB of resonance is the
    // Butterworth Q of 1/√2 (−3 dB there), and each further dB of resonance lifts the cut-off by a dB.
    const float q = 0.70710678f * std::pow(10.0f, p[HighPassUnit::resonance] / 20.0f);
    return {BiquadShape::highPass, p[HighPassUnit::cutoffFrequency], 0.0f, q, true};
}

std::vector<EffectParameter> parameters() {
    using U = AudioUnitParameterUnit;
    // The cut-off starts at 80 Hz, below the voice: the voice chain loads this unit without settings.
    return {effectParameter(HighPassUnit::cutoffFrequency, "cutoff", "Cutoff Frequency", U::hertz, 10, 24000, 80),
            effectParameter(HighPassUnit::resonance, "resonance", "Resonance", U::decibels, -20, 40, 0)};
}

}  // namespace

HighPassUnit::HighPassUnit(const AudioComponentDescription& d, AudioComponentInstantiationOptions options)
    : EffectUnit(d, options, parameters(), std::make_unique<BiquadKernel>(settingsFor)) {}

}  // namespace fw
