// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <optional>

namespace fw {

/// A channel layout, named by its tag. The program uses one kind: N discrete channels in order.
struct AudioChannelLayout {
    /// Upper 16 bits of a "discrete channels in order" tag; the lower 16 bits are the channel count.
    static constexpr std::uint32_t discreteInOrderTag = 147u << 16;

    std::uint32_t tag = 0;

    /// The layout of a tag, or nothing when the tag names no layout this system knows (a discrete tag
    /// with 0 channels, or any other kind of tag).
    static std::optional<AudioChannelLayout> make(std::uint32_t tag);
    std::uint32_t channelCount() const noexcept { return tag & 0xFFFF; }

    friend bool operator==(const AudioChannelLayout&, const AudioChannelLayout&) = default;
};

/// The audio engine's standard format: 32-bit float, one buffer per channel (non-interleaved), at a
/// rate, with a channel count and optionally a layout.
struct AudioFormat {
    double sampleRate = 48000;
    std::uint32_t channelCount = 2;
    std::optional<AudioChannelLayout> layout;

    static AudioFormat standard(double sampleRate, std::uint32_t channels) { return {sampleRate, channels, {}}; }
    static AudioFormat standard(double sampleRate, const AudioChannelLayout& layout) {
        return {sampleRate, layout.channelCount(), layout};
    }

    friend bool operator==(const AudioFormat&, const AudioFormat&) = default;
};

inline std::optional<AudioChannelLayout> AudioChannelLayout::make(std::uint32_t tag) {
    if ((tag & 0xFFFF0000u) != discreteInOrderTag || (tag & 0xFFFF) == 0) return std::nullopt;
    return AudioChannelLayout{tag};
}

}  // namespace fw
