// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstddef>

/// Moving audio between planar channels and interleaved frames. A stereo pair gets a loop of its own:
/// the compiler turns that into vector shuffles, where a channel at a time is a strided scalar loop.
/// Thread: any (real time). Must not: allocate, log, throw, wait.
namespace fw::Interleaving {

/// Channel `channel` of `out`, frames of `channels` samples, from `plane`; silence for a null plane.
inline void toChannel(const float* plane, std::size_t channel, std::size_t channels, float* out,
                      std::size_t frames) noexcept {
    for (std::size_t i = 0; i < frames; ++i) out[i * channels + channel] = plane ? plane[i] : 0.0f;
}

/// `plane` from channel `channel` of `in`, frames of `channels` samples.
inline void fromChannel(const float* in, std::size_t channel, std::size_t channels, float* plane,
                        std::size_t frames) noexcept {
    for (std::size_t i = 0; i < frames; ++i) plane[i] = in[i * channels + channel];
}

/// `out`, frames of `channels` samples, from one plane per channel (a null plane is silence).
inline void interleave(const float* const* planes, std::size_t channels, float* out, std::size_t frames) noexcept {
    if (channels == 2 && planes[0] && planes[1]) {
        const float* left = planes[0];
        const float* right = planes[1];
        for (std::size_t i = 0; i < frames; ++i) {
            out[2 * i] = left[i];
            out[2 * i + 1] = right[i];
        }
        return;
    }
    for (std::size_t c = 0; c < channels; ++c) toChannel(planes[c], c, channels, out, frames);
}

/// One plane per channel (null: skipped) from `in`, frames of `channels` samples.
inline void deinterleave(const float* in, std::size_t channels, float* const* planes, std::size_t frames) noexcept {
    if (channels == 2 && planes[0] && planes[1]) {
        float* left = planes[0];
        float* right = planes[1];
        for (std::size_t i = 0; i < frames; ++i) {
            left[i] = in[2 * i];
            right[i] = in[2 * i + 1];
        }
        return;
    }
    for (std::size_t c = 0; c < channels; ++c)
        if (planes[c]) fromChannel(in, c, channels, planes[c], frames);
}

}  // namespace fw::Interleaving
