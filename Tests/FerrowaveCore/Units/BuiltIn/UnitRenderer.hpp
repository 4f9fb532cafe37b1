// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "AudioUnits/AudioUnit.hpp"
#include "FerrowaveCore/Units/AudioUnitDescriptor.hpp"
#include "Support/AllocationCounter.hpp"

namespace fw::test {

// Stands in for the host of an audio unit and supplies the test signals and level measures that go
// with it. UnitRenderer::run() cuts a signal into blocks, and for each one render() notes the
// input pointers and calls the unit, which fetches its input through the pull block. The output
// lands directly in the returned Stereo. Sample time runs on across calls, so a continuous stream
// needs one renderer throughout. Both channels must have the same length, because size() looks
// only at the left one.
struct Stereo {
    std::vector<float> left, right;

    std::size_t size() const { return left.size(); }
    static Stereo of(std::vector<float> both) { return {both, both}; }
};

inline std::vector<float> sine(std::size_t frames, float frequency, float amplitude = 0.5f,
                               float rate = 48000) {
    std::vector<float> x(frames);
    for (std::size_t i = 0; i < frames; ++i)
        x[i] = amplitude * std::sin(2 * std::numbers::pi_v<double> * frequency * double(i) / rate);
    return x;
}

// A given seed repeats the same samples within one standard library; the distribution's exact
// values may differ between libraries.
inline std::vector<float> noise(std::size_t frames, float amplitude, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-amplitude, amplitude);
    std::vector<float> x(frames);
    for (float& v : x) v = uniform(random);
    return x;
}

inline float rms(const std::vector<float>& x, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    to = std::min(to, x.size());
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += double(x[i]) * x[i];
    // An empty range, or one that starts past the end, gives 0 and avoids a division by zero.
    return to > from ? static_cast<float>(std::sqrt(sum / double(to - from))) : 0.0f;
}

inline float dB(float ratio) {
    return 20.0f * std::log10(ratio);
}

/// The unit of a built-in component, made directly (no registry, no queue).
template <typename Unit>
std::shared_ptr<Unit> makeUnit(const char* subType) {
    return std::make_shared<Unit>(AudioComponentDescription{AudioComponentCode::effect, fourCharCode(subType),
                                                            fourCharCode("Fwtc"), 0, 0},
                                  AudioComponentInstantiationOptions::none);
}

/// Plays a host for one unit: hands it input through a pull block and renders into stereo buffers.
class UnitRenderer {
public:
    explicit UnitRenderer(std::shared_ptr<AudioUnit> unit) : unit_(std::move(unit)) {
        // The block captures this, so the renderer must stay at its address for as long as the
        // unit may pull.
        pull_ = [this](AudioUnitRenderActionFlags*, const AudioTimeStamp*, AUAudioFrameCount frames,
                       std::int64_t, AudioBufferList* input) -> OSStatus {
            ++pulls;
            // A test can set pullStatus to make the input fail. The pull is still counted, but no
            // samples are copied.
            if (pullStatus != 0) return pullStatus;
            const float* sources[2] = {inL_, inR_};
            for (std::uint32_t b = 0; b < input->numberBuffers && b < 2; ++b)
                std::memcpy(input->buffers[b].data, sources[b], frames * sizeof(float));
            return 0;
        };
    }

    /// One render call of `frames` frames from `inL`/`inR` into `output` (whose buffers the caller sets).
    OSStatus render(const float* inL, const float* inR, AUAudioFrameCount frames, AudioBufferList& output,
                    bool withPull = true) {
        inL_ = inL;
        inR_ = inR;
        AudioUnitRenderActionFlags flags = 0;
        AudioTimeStamp time{sampleTime_, 0};
        // Advances even when the render call fails, so the next time stamp is always one block
        // further.
        sampleTime_ += frames;
        // Counts from just before the unit's render call to just after it, including the pull
        // block that runs inside.
        AllocationCounter counter;
        const OSStatus status = unit_->render(&flags, &time, frames, 0, &output, withPull ? &pull_ : nullptr);
        allocationsWhileRendering += counter.count();
        return status;
    }

    /// Renders all of `input` in calls of `blockSize` frames (the last one shorter); every call must
    /// succeed.
    Stereo run(const Stereo& input, std::uint32_t blockSize) {
        Stereo out{std::vector<float>(input.size()), std::vector<float>(input.size())};
        for (std::size_t at = 0; at < input.size(); at += blockSize) {
            // For example, 1000 frames in blocks of 256 become 256, 256, 256 and 232.
            const auto frames =
                static_cast<std::uint32_t>(std::min<std::size_t>(blockSize, input.size() - at));
            AudioBuffer buffers[2] = {{1, frames * 4, out.left.data() + at},
                                      {1, frames * 4, out.right.data() + at}};
            AudioBufferList list{2, buffers};
            lastStatus = render(input.left.data() + at, input.right.data() + at, frames, list);
            // Stops at the first failure. The frames after that block stay zero, and lastStatus
            // tells the caller why.
            if (lastStatus != 0) break;
        }
        return out;
    }

    const AURenderPullInputBlock& pullBlock() const { return pull_; }

    int pulls = 0;
    std::size_t allocationsWhileRendering = 0;
    OSStatus pullStatus = 0;
    OSStatus lastStatus = 0;

private:
    std::shared_ptr<AudioUnit> unit_;
    AURenderPullInputBlock pull_;
    const float* inL_ = nullptr;
    const float* inR_ = nullptr;
    double sampleTime_ = 0;
};

}  // namespace fw::test
