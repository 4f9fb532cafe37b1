// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "AudioEngine/ChannelMixing.hpp"

#include <algorithm>

namespace fw::ChannelMixing {

// Accumulates into out rather than overwriting it, so the caller decides what is there beforehand;
// mono input and mono output are settled first, and what remains maps by index.
void addConverted(const float* const* in, std::uint32_t inChannels, float* const* out, std::uint32_t outChannels,
                  std::uint32_t frames, float gain) noexcept {
    if (inChannels == 0 || outChannels == 0) return;
    if (inChannels == 1) {
        for (std::uint32_t c = 0; c < outChannels; ++c)
            for (std::uint32_t i = 0; i < frames; ++i) out[c][i] += gain * in[0][i];
        return;
    }
    if (outChannels == 1) {
        // Dividing by the input count gives the mean: with gain 1, stereo samples 0.8 and 0.4 add
        // 0.6.
        const float share = gain / static_cast<float>(inChannels);
        for (std::uint32_t c = 0; c < inChannels; ++c)
            for (std::uint32_t i = 0; i < frames; ++i) out[0][i] += share * in[c][i];
        return;
    }
    // Six channels into two drop the last four; two into six leave the last four untouched.
    for (std::uint32_t c = 0; c < std::min(inChannels, outChannels); ++c)
        for (std::uint32_t i = 0; i < frames; ++i) out[c][i] += gain * in[c][i];
}

}  // namespace fw::ChannelMixing
