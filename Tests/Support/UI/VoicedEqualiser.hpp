// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "FerrowaveCore/Units/AudioUnitDescriptor.hpp"
#include "FerrowaveCore/Units/BuiltIn/EqualizerAU.hpp"
#include "Support/Audio/SpeechLike.hpp"

namespace fw::test {

/// The built-in equaliser made directly, with `bands`, allocated for rendering.
inline std::shared_ptr<EqualizerAU> allocatedEqualiser(const std::vector<EQBand>& bands) {
    auto eq = std::make_shared<EqualizerAU>(AudioComponentDescription{AudioComponentCode::effect,
                                                                      fourCharCode(EqualizerAU::subTypeCode),
                                                                      fourCharCode(EqualizerAU::manufacturerCode), 0, 0},
                                            AudioComponentInstantiationOptions::none);
    eq->setBands(bands);
    eq->allocateRenderResources();
    return eq;
}

/// Five bands as one would shape a voice: rumble cut, less mud, presence, air, a narrow dip.
inline std::vector<EQBand> voiceBands() {
    using Kind = EQBand::Kind;
    return {{Kind::highPass, 80, 0, 0.7f, true},
            {Kind::peak, 300, -4, 1.2f, true},
            {Kind::peak, 3000, 5, 1.0f, true},
            {Kind::highShelf, 9000, 3, 0.7f, true},
            {Kind::peak, 6500, -6, 4.0f, true}};
}

/// Plays a held vowel through a unit in blocks of 256 frames, as its render thread would, so that the
/// equaliser's spectrum shows a voice at every moment: the loud middle of one syllable of speechLike
/// (0.1 … 0.2 s, fifteen whole periods, the same level at both ends), looped.
class VoiceFeed {
public:
    explicit VoiceFeed(std::shared_ptr<AudioUnit> unit)
        : unit_(std::move(unit)), in_(block), left_(block), right_(block) {
        const std::vector<float> speech = speechLike(9600);
        voice_.assign(speech.begin() + 4800, speech.end());
        pull_ = [this](AudioUnitRenderActionFlags*, const AudioTimeStamp*, AUAudioFrameCount frames, std::int64_t,
                       AudioBufferList* input) -> OSStatus {
            for (std::uint32_t b = 0; b < input->numberBuffers && b < 2; ++b)
                std::memcpy(input->buffers[b].data, in_.data(), frames * sizeof(float));
            return 0;
        };
    }

    void play(std::size_t frames) {
        while (frames > 0) {
            const auto count = static_cast<AUAudioFrameCount>(std::min<std::size_t>(block, frames));
            for (std::size_t i = 0; i < count; ++i) in_[i] = voice_[(at_ + i) % voice_.size()];
            at_ = (at_ + count) % voice_.size();
            AudioBuffer buffers[2] = {{1, count * 4, left_.data()}, {1, count * 4, right_.data()}};
            AudioBufferList list{2, buffers};
            AudioUnitRenderActionFlags flags = 0;
            AudioTimeStamp time{time_, 0};
            time_ += count;
            unit_->render(&flags, &time, count, 0, &list, &pull_);
            frames -= count;
        }
    }

private:
    static constexpr std::size_t block = 256;
    std::shared_ptr<AudioUnit> unit_;
    std::vector<float> voice_, in_, left_, right_;
    std::size_t at_ = 0;
    double time_ = 0;
    AURenderPullInputBlock pull_;
};

}  // namespace fw::test
