// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "AudioUnits/Effects/BiquadKernel.hpp"

namespace fw {

// Runs one gliding filter section whose settings are worked out afresh from the parameters on
// every call. prepare() and reset() hand those settings over directly, while process() sets them
// as the target before it filters, so a change already counts for that block.
void BiquadKernel::prepare(const EffectParameters& parameters, double sampleRate, std::uint32_t, std::uint32_t) {
    section_.prepare(static_cast<float>(sampleRate), settingsFor_(parameters));
}

void BiquadKernel::reset(const EffectParameters& parameters) noexcept {
    section_.reset(settingsFor_(parameters));
}

void BiquadKernel::process(const EffectParameters& parameters, float* const* channels, std::uint32_t channelCount,
                           std::uint32_t frames) noexcept {
    section_.setTarget(settingsFor_(parameters));
    section_.process(channels, channelCount, frames);
}

}  // namespace fw
