// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "AudioUnits/Effects/LowShelfUnit.hpp"

#include "AudioUnits/Effects/BiquadKernel.hpp"

namespace fw {

namespace {

// Provides a low shelf with adjustable cut-off and gain. settingsFor maps the parameter values to
// one filter that is always enabled, with a fixed Q of 1/√2, and the constructor hands that
// function to the kernel.
GlidingBiquad::Settings settingsFor(const EffectParameters& p) {
    return {BiquadShape::lowShelf, p[LowShelfUnit::cutoffFrequency], p[LowShelfUnit::gain], 0.70710678f, true};
}

std::vector<EffectParameter> parameters() {
    using U = AudioUnitParameterUnit;
    // Entries stand in address order because settingsFor uses addresses as table indices.
    return {effectParameter(LowShelfUnit::cutoffFrequency, "cutoff", "Cutoff Frequency", U::hertz, 10, 200, 80),
            effectParameter(LowShelfUnit::gain, "gain", "Gain", U::decibels, -40, 40, 0)};
}

}  // namespace

LowShelfUnit::LowShelfUnit(const AudioComponentDescription& d, AudioComponentInstantiationOptions options)
    : EffectUnit(d, options, parameters(), std::make_unique<BiquadKernel>(settingsFor)) {}

}  // namespace fw
