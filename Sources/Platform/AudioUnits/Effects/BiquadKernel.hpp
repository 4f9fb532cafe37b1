// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include "Accelerate/GlidingBiquad.hpp"
#include "AudioUnits/Effects/EffectKernel.hpp"

namespace fw {

/// The kernel of a filter that is one gliding second-order section whose settings follow from the
/// unit's parameters (the high-pass, low-shelf and parametric units).
class BiquadKernel final : public EffectKernel {
public:
    using SettingsFunction = GlidingBiquad::Settings (*)(const EffectParameters& parameters);

    explicit BiquadKernel(SettingsFunction settingsFor) noexcept : settingsFor_(settingsFor) {}

    void prepare(const EffectParameters& parameters, double sampleRate, std::uint32_t channels,
                 std::uint32_t maximumFrames) override;
    void reset(const EffectParameters& parameters) noexcept override;
    void process(const EffectParameters& parameters, float* const* channels, std::uint32_t channelCount,
                 std::uint32_t frames) noexcept override;

private:
    SettingsFunction settingsFor_;
    GlidingBiquad section_;
};

}  // namespace fw
