// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "Accelerate/Biquad.hpp"
#include "Support/AllocationCounter.hpp"
#include "Support/Audio/ClickEnergy.hpp"
#include "AudioUnits/AudioUnit.hpp"
#include "AudioUnits/Effects/DelayUnit.hpp"
#include "AudioUnits/Effects/DynamicsProcessorUnit.hpp"
#include "AudioUnits/Effects/GraphicEQUnit.hpp"
#include "AudioUnits/Effects/HighPassUnit.hpp"
#include "AudioUnits/Effects/LowShelfUnit.hpp"
#include "AudioUnits/Effects/NBandEQUnit.hpp"
#include "AudioUnits/Effects/ParametricEQUnit.hpp"
#include "AudioUnits/Effects/PeakLimiterUnit.hpp"
#include "AudioUnits/Effects/ReverbUnit.hpp"
#include "AudioUnits/Effects/TimePitchUnit.hpp"
#include "AudioUnits/Effects/VoiceIsolationUnit.hpp"

namespace fw::test {

// Drives an audio unit offline over whole test signals and measures what comes out. EffectHarness
// allocates the unit's render resources, feeds the input block by block through a pull callback
// and copies each rendered block into the result, noting the render status and the allocations
// made on the way. The generators build inputs from a frame count at kRate, and the measuring
// functions reduce outputs to one number over a half-open frame range. Parameters can be set on
// the unit before or after it is wrapped, and the harness frees the render resources when it is
// destroyed.
constexpr double kRate = 48000;
using Samples = std::vector<float>;

/// Renders signals through one unit the way the engine does: allocated once, 256-frame stereo buffers
/// pulled from the test's signal, the output into the unit's own memory.
class EffectHarness {
public:
    explicit EffectHarness(std::shared_ptr<AudioUnit> unit, std::uint32_t block = 256)
        : unit_(std::move(unit)), block_(block) {
        // Paired with the destructor, so a harness owns one allocation of the unit. The unit
        // itself is shared, and a test holding its own pointer can still read it after a temporary
        // harness is gone.
        unit_->allocateRenderResources();
    }
    ~EffectHarness() { unit_->deallocateRenderResources(); }

    AudioUnit& unit() { return *unit_; }
    void set(AUParameterAddress address, AUValue value) { unit_->parameterTree()->parameterWithAddress(address)->setValue(value); }

    /// Runs `left` and `right` (same length) through the unit; the output per channel.
    std::array<Samples, 2> run(const Samples& left, const Samples& right) {
        // runInto writes by position and never resizes, so both channels must have the full length
        // beforehand.
        std::array<Samples, 2> out{Samples(left.size()), Samples(left.size())};
        runInto(left, right, out, [](std::size_t) {});
        return out;
    }
    /// The same signal on both channels; the left output.
    Samples run(const Samples& both) { return run(both, both)[0]; }

    /// As run(), calling `beforeBlock(firstFrame)` before each buffer.
    void runInto(const Samples& left, const Samples& right, std::array<Samples, 2>& out,
                 const std::function<void(std::size_t)>& beforeBlock) {
        for (std::size_t at = 0; at < left.size(); at += block_) {
            // The last block carries only what is left: 1000 frames at a block size of 256 render
            // as 256, 256, 256 and 232.
            const auto frames = static_cast<std::uint32_t>(std::min<std::size_t>(block_, left.size() - at));
            beforeBlock(at);
            // Hands the unit the input at the current block. It copies n frames from `at` without
            // a bounds check, so the unit must not ask for more frames than it was told to render.
            AURenderPullInputBlock pull = [&](AudioUnitRenderActionFlags*, const AudioTimeStamp*, AUAudioFrameCount n,
                                              std::int64_t, AudioBufferList* list) -> OSStatus {
                const Samples* sources[2] = {&left, &right};
                for (std::uint32_t c = 0; c < list->numberBuffers && c < 2; ++c)
                    std::copy_n(sources[c]->data() + at, n, static_cast<float*>(list->buffers[c].data));
                return 0;
            };
            // Null data pointers leave it to the unit to supply the output memory, which is read
            // back after the render.
            AudioBuffer buffers[2] = {{1, 0, nullptr}, {1, 0, nullptr}};
            AudioBufferList list{2, buffers};
            AudioUnitRenderActionFlags flags = 0;
            const AudioTimeStamp time{static_cast<double>(at), 0};
            {
                // The counter lives only around render(), so building the callback and copying the
                // results stay out of the count.
                AllocationCounter counter;
                // Overwritten on each block, so after a run it holds the status of the last block
                // only, while the allocation count adds up over all blocks and runs.
                lastStatus = unit_->render(&flags, &time, frames, 0, &list, &pull);
                allocationsWhileRendering += counter.count();
            }
            // Copied out before the next render, because the memory belongs to the unit and may be
            // reused.
            for (std::uint32_t c = 0; c < 2; ++c)
                std::copy_n(static_cast<const float*>(buffers[c].data), frames, out[c].data() + at);
        }
    }

    OSStatus lastStatus = 0;
    std::size_t allocationsWhileRendering = 0;

private:
    std::shared_ptr<AudioUnit> unit_;
    std::uint32_t block_;
};

// Each instantiation is a plain function, so its address fits the function pointers in the test
// tables, and each call yields a fresh unit without state from an earlier run.
template <typename Unit>
std::shared_ptr<AudioUnit> make() {
    return std::make_shared<Unit>(Unit::description, AudioComponentInstantiationOptions::none);
}

/// The eleven platform effects by name.
struct UnitKind {
    const char* name;
    std::shared_ptr<AudioUnit> (*make)();
};
inline const std::vector<UnitKind>& allPlatformUnits() {
    // Built on the first call, so tests registered during static initialisation can use it from
    // any translation unit.
    static const std::vector<UnitKind> kinds{
        {"HighPass", make<HighPassUnit>},         {"LowShelf", make<LowShelfUnit>},
        {"ParametricEQ", make<ParametricEQUnit>}, {"NBandEQ", make<NBandEQUnit>},
        {"GraphicEQ", make<GraphicEQUnit>},       {"DynamicsProcessor", make<DynamicsProcessorUnit>},
        {"PeakLimiter", make<PeakLimiterUnit>},   {"Reverb", make<ReverbUnit>},
        {"Delay", make<DelayUnit>},               {"VoiceIsolation", make<VoiceIsolationUnit>},
        {"TimePitch", make<TimePitchUnit>},
    };
    return kinds;
}

// --- Signals and measurements ------------------------------------------------------------------------

inline Samples sine(double frequency, float amplitude, std::size_t frames) {
    Samples s(frames);
    // The phase comes from the frame index in double precision rather than from a running sum, so
    // no error builds up over long signals.
    for (std::size_t i = 0; i < frames; ++i)
        s[i] = amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * frequency * static_cast<double>(i) / kRate));
    return s;
}

inline Samples noise(float amplitude, std::size_t frames, std::uint32_t seed = 1) {
    // The fixed seed makes repeated calls return identical samples, so a test can generate its
    // reference again instead of keeping it. The amplitude is the standard deviation, not a peak.
    std::mt19937 random(seed);
    std::normal_distribution<float> gauss(0.0f, amplitude);
    Samples s(frames);
    for (float& x : s) x = gauss(random);
    return s;
}

inline Samples impulse(std::size_t frames, std::size_t at, float amplitude = 1.0f) {
    Samples s(frames, 0.0f);
    // `at` must be below `frames`.
    s[at] = amplitude;
    return s;
}

inline double rms(const Samples& s, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += double(s[i]) * s[i];
    // The range must not be empty, as that would divide zero by zero.
    return std::sqrt(sum / static_cast<double>(to - from));
}

// For amplitude ratios: 2 gives 6.02 dB. Energy ratios need a factor of 10 instead.
inline double dB(double ratio) { return 20.0 * std::log10(ratio); }

inline float peak(const Samples& s, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    float p = 0;
    // The end is clamped to the signal, so the default covers everything from `from` on.
    for (std::size_t i = from; i < std::min(to, s.size()); ++i) p = std::max(p, std::abs(s[i]));
    return p;
}

/// The lag (0 … maximumLag) at which `output` best matches `input`, over frames [from, to) of the input.
inline std::size_t bestLag(const Samples& input, const Samples& output, std::size_t from, std::size_t to,
                           std::size_t maximumLag) {
    std::size_t best = 0;
    double bestValue = -1e300;
    for (std::size_t lag = 0; lag <= maximumLag; ++lag) {
        double sum = 0;
        // A plain, unnormalised correlation. Keep `to` + maximumLag within the output, otherwise
        // the longer lags sum fewer products and score lower.
        for (std::size_t i = from; i < to && i + lag < output.size(); ++i) sum += double(input[i]) * output[i + lag];
        // The strict comparison keeps the smallest of equal lags.
        if (sum > bestValue) bestValue = sum, best = lag;
    }
    return best;
}

/// Upward zero crossings per second over [from, to): the frequency of a clean tone.
inline double frequencyOf(const Samples& s, std::size_t from, std::size_t to) {
    std::size_t first = 0, last = 0, count = 0;
    double firstAt = 0, lastAt = 0;
    for (std::size_t i = from; i + 1 < to; ++i)
        if (s[i] <= 0 && s[i + 1] > 0) {
            // Interpolates the crossing between two samples: −0.1 followed by 0.3 crosses a
            // quarter of a frame after i. The condition above makes the divisor negative, never
            // zero.
            const double at = static_cast<double>(i) + s[i] / (s[i] - s[i + 1]);
            if (count == 0) first = i, firstAt = at;
            last = i, lastAt = at, ++count;
        }
    (void)first, (void)last;
    // n crossings enclose n − 1 periods. Fewer than two enclose none, and the result is 0.
    return count < 2 ? 0 : static_cast<double>(count - 1) * kRate / (lastAt - firstAt);
}

}  // namespace fw::test
