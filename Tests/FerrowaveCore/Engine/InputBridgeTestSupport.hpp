// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "AudioEngine/AudioSourceNode.hpp"
#include "CoreAudio/CoreAudioTypes.hpp"
#include "FerrowaveCore/Engine/InputBridge.hpp"

namespace fw::test {

/// A hand-made capture input list: one interleaved float buffer per stream, as an aggregate delivers.
class InputList {
public:
    using Generator = std::function<float(std::uint32_t channel, std::int64_t frame)>;

    /// A stream of `channels` channels and `frames` frames; channel c of frame f holds value(c, f).
    InputList& stream(std::uint32_t channels, std::int64_t frames, const Generator& value) {
        std::vector<float> samples(static_cast<std::size_t>(frames) * channels);
        for (std::int64_t f = 0; f < frames; ++f)
            for (std::uint32_t c = 0; c < channels; ++c) samples[f * channels + c] = value(c, f);
        streams_.push_back({channels, std::move(samples), true});
        return *this;
    }

    /// A stream holding one constant per channel.
    InputList& constant(std::int64_t frames, std::vector<float> perChannel) {
        const auto channels = static_cast<std::uint32_t>(perChannel.size());
        return stream(channels, frames,
                      [perChannel](std::uint32_t c, std::int64_t) { return perChannel[c]; });
    }

    /// A stream switched off for the procedure: its slot stays, with its size but without data.
    InputList& switchedOff(std::uint32_t channels, std::int64_t frames) {
        streams_.push_back(
            {channels, std::vector<float>(static_cast<std::size_t>(frames) * channels), false});
        return *this;
    }

    const AudioBufferList& list() {
        buffers_.clear();
        for (auto& s : streams_)
            buffers_.push_back({s.channels, static_cast<std::uint32_t>(s.samples.size() * 4),
                                s.hasData ? s.samples.data() : nullptr});
        list_ = {static_cast<std::uint32_t>(buffers_.size()), buffers_.data()};
        return list_;
    }

private:
    struct Stream {
        std::uint32_t channels;
        std::vector<float> samples;
        bool hasData;
    };
    std::vector<Stream> streams_;
    std::vector<AudioBuffer> buffers_;
    AudioBufferList list_{};
};

/// One rendered block of a bus, as the engine's render thread would pull it.
struct Stereo {
    std::vector<float> left, right;
};

/// Calls bus `bus`'s render block for `frames` frames; both buffers start with a sentinel, so a sample
/// the block did not write shows.
inline Stereo renderBus(const InputBridge& bridge, int bus, std::uint32_t frames) {
    Stereo out{std::vector<float>(frames, -7.0f), std::vector<float>(frames, -7.0f)};
    AudioBuffer buffers[2] = {{1, frames * 4, out.left.data()}, {1, frames * 4, out.right.data()}};
    AudioBufferList list{2, buffers};
    bool isSilence = false;
    const AudioTimeStamp time{};
    bridge.sourceNodes()[static_cast<std::size_t>(bus)]->renderBlock()(&isSilence, &time, frames, &list);
    return out;
}

inline double rms(const std::vector<float>& samples, std::size_t from = 0) {
    double sum = 0;
    for (std::size_t i = from; i < samples.size(); ++i) sum += static_cast<double>(samples[i]) * samples[i];
    return samples.size() > from ? std::sqrt(sum / static_cast<double>(samples.size() - from)) : 0.0;
}

}  // namespace fw::test
