// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "AudioUnits/Effects/ParametricEQUnit.hpp"

#include "AudioUnits/Effects/BiquadKernel.hpp"

namespace fw {

namespace {

// Provides one peak filter with adjustable centre frequency, Q and gain. settingsFor maps the
// three parameter values to the settings of a filter that is always enabled, and the constructor
// hands that function to the kernel.
GlidingBiquad::Settings settingsFor(const EffectParameters& p) {
    return {BiquadShape::peak, p[ParametricEQUnit::centerFrequency], p[ParametricEQUnit::gain],
            p[ParametricEQUnit::q], true};
}

std::vector<EffectParameter> parameters() {
    using U = AudioUnitParameterUnit;
    // Q comes before gain here, as in the addresses that settingsFor uses as indices; the filter
    // settings take gain first.
    return {effectParameter(ParametricEQUnit::centerFrequency, "centerFrequency", "Center Frequency", U::hertz, 20,
                            24000, 2000),
            effectParameter(ParametricEQUnit::q, "q", "Q", U::generic, 0.1f, 20, 1),
            effectParameter(ParametricEQUnit::gain, "gain", "Gain", U::decibels, -20, 20, 0)};
}

}  // namespace

ParametricEQUnit::ParametricEQUnit(const AudioComponentDescription& d, AudioComponentInstantiationOptions options)
    : EffectUnit(d, options, parameters(), std::make_unique<BiquadKernel>(settingsFor)) {}

}  // namespace fw
