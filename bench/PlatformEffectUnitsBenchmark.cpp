// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <vector>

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
#include "RealtimeProbe.hpp"
#include "Support/AllocationCounter.hpp"

// One render of 256 stereo frames through each platform effect, set as the curated filters and templates
// set it, on a voice-like signal. The counter "period%" is the share of the 256-frame period at 48 kHz
// (5.333 ms) that one render takes, in per cent; "allocations" counts what the renders allocated.

namespace fw {
namespace {

// Measures what a render call costs for a range of audio effects, one benchmark case per effect or
// setup. Each case only picks a unit type and a map of parameter addresses to values; renderUnit
// does the rest. It sets the unit up, feeds it a prepared signal through a pull callback, and
// turns the loop's wall time and allocation count into counters. The callback and the render loop
// share one read position, which the loop moves on after each render.
constexpr std::uint32_t kFrames = 256;
constexpr double kRate = 48000;

using Settings = std::map<AUParameterAddress, AUValue>;

// The order matters: parameters first, then render resources, then the loop, so that setting up
// falls outside both the clock and the allocation count.
template <typename Unit>
void renderUnit(benchmark::State& state, const Settings& settings) {
    auto unit = std::make_shared<Unit>(Unit::description, AudioComponentInstantiationOptions::none);
    // The map is sorted, so values are set in ascending address order: the graphic EQ cases set
    // their bands before address 10000.
    for (const auto& [address, value] : settings) unit->parameterTree()->parameterWithAddress(address)->setValue(value);
    unit->allocateRenderResources();

    // Two seconds of a tone with harmonics over noise, read on in a loop.
    std::vector<float> signal(96000);
    // A fixed seed gives each unit and each run the same noise, so their times can be compared.
    std::mt19937 random(1);
    std::normal_distribution<float> noise(0.0f, 0.01f);
    for (std::size_t i = 0; i < signal.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        signal[i] = static_cast<float>(0.2 * std::sin(2 * M_PI * 180 * t) + 0.1 * std::sin(2 * M_PI * 720 * t) +
                                       0.05 * std::sin(2 * M_PI * 2400 * t)) + noise(random);
    }
    std::size_t position = 0;
    // Copies as many frames as the unit asks for, the same mono signal into each buffer. It leaves
    // `position` alone, so a second pull within one render would read from the same place.
    AURenderPullInputBlock pull = [&](AudioUnitRenderActionFlags*, const AudioTimeStamp*, AUAudioFrameCount n,
                                      std::int64_t, AudioBufferList* list) -> OSStatus {
        for (std::uint32_t c = 0; c < list->numberBuffers; ++c)
            std::copy_n(signal.data() + position, n, static_cast<float*>(list->buffers[c].data));
        return 0;
    };
    std::vector<float> left(kFrames), right(kFrames);
    std::size_t allocations = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // Two mono buffers of 256 floats, 1024 bytes each. The list is built anew each round, so a
        // render never starts from sizes or pointers that the one before it changed.
        AudioBuffer buffers[2] = {{1, kFrames * 4, left.data()}, {1, kFrames * 4, right.data()}};
        AudioBufferList list{2, buffers};
        AudioUnitRenderActionFlags flags = 0;
        const AudioTimeStamp time{static_cast<double>(position), 0};
        // Counts from just before the render and is read right after it, which keeps the loop's
        // own work out of the total.
        test::AllocationCounter counter;
        benchmark::DoNotOptimize(unit->render(&flags, &time, kFrames, 0, &list, &pull));
        allocations += counter.count();
        // Wraps at 95744, which is 374 blocks of 256: the last block starts at 95488, and a pull
        // of 256 frames stays inside the 96000 samples.
        position = (position + kFrames) % (signal.size() - kFrames);
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    // Wall time over the audio time rendered: 1000 renders stand for 5.333 s, so a loop of 53.33
    // ms gives 1 %.
    state.counters["period%"] = 100 * elapsed.count() / (static_cast<double>(state.iterations()) * kFrames / kRate);
    // A total over the loop, not a figure per render: one allocation in each of 1000 renders
    // reports 1000.
    bench::reportAllocations(state, allocations);
    unit->deallocateRenderResources();
}

void BM_HighPass(benchmark::State& s) { renderUnit<HighPassUnit>(s, {{0, 80}}); }
void BM_LowShelf(benchmark::State& s) { renderUnit<LowShelfUnit>(s, {{0, 150}, {1, 3.2f}}); }
void BM_ParametricEQ(benchmark::State& s) { renderUnit<ParametricEQUnit>(s, {{0, 3500}, {1, 1}, {2, 4}}); }
void BM_NBandEQ_Hum(benchmark::State& s) {
    Settings hum;
    // Each address is a base plus the band: b = 2 sets 1002, 2002, 3002 (to 150), 4002 and 5002.
    for (AUParameterAddress b = 0; b < 3; ++b)
        hum.insert({{1000 + b, 0}, {2000 + b, 0}, {3000 + b, 50.0f * (b + 1)}, {4000 + b, -15}, {5000 + b, 0.15f}});
    renderUnit<NBandEQUnit>(s, hum);
}
void BM_NBandEQ_AllSixteenBands(benchmark::State& s) {
    Settings all;
    // Even bands get -3 and odd ones 3; the addresses from 2000, 3000 and 5000 are not set and
    // keep the unit's own values.
    for (AUParameterAddress b = 0; b < 16; ++b) all.insert({{1000 + b, 0}, {4000 + b, b % 2 ? 3.0f : -3.0f}});
    renderUnit<NBandEQUnit>(s, all);
}
void BM_GraphicEQ_Ten(benchmark::State& s) {
    const float profile[] = {-4, -2, 0, 0.5f, 1.5f, 2.5f, 3, 2.5f, 1, 0};
    Settings klangfarbe{{10000, 0}};
    // The loop's bound must match the length of `profile`, as each band takes the entry of its own
    // index.
    for (AUParameterAddress b = 0; b < 10; ++b) klangfarbe[b] = profile[b];
    renderUnit<GraphicEQUnit>(s, klangfarbe);
}
void BM_GraphicEQ_ThirtyOne(benchmark::State& s) {
    Settings all{{10000, 1}};
    for (AUParameterAddress b = 0; b < 31; ++b) all[b] = b % 2 ? 2.0f : -2.0f;
    renderUnit<GraphicEQUnit>(s, all);
}
void BM_DynamicsProcessor(benchmark::State& s) {
    renderUnit<DynamicsProcessorUnit>(s, {{0, -18}, {1, 5}, {2, 2}, {3, -50}, {4, 0.001f}, {5, 0.05f}, {6, 4}});
}
void BM_PeakLimiter(benchmark::State& s) { renderUnit<PeakLimiterUnit>(s, {{2, 6}}); }
void BM_Reverb(benchmark::State& s) { renderUnit<ReverbUnit>(s, {{0, 25}}); }
void BM_Delay(benchmark::State& s) { renderUnit<DelayUnit>(s, {{0, 25}, {1, 0.09f}, {2, 5}}); }
void BM_VoiceIsolation(benchmark::State& s) { renderUnit<VoiceIsolationUnit>(s, {{0, 80}, {1, 0}}); }
void BM_TimePitch(benchmark::State& s) { renderUnit<TimePitchUnit>(s, {{1, 700}}); }

// A case runs only once it is registered here, and the results come in this order.
BENCHMARK(BM_HighPass);
BENCHMARK(BM_LowShelf);
BENCHMARK(BM_ParametricEQ);
BENCHMARK(BM_NBandEQ_Hum);
BENCHMARK(BM_NBandEQ_AllSixteenBands);
BENCHMARK(BM_GraphicEQ_Ten);
BENCHMARK(BM_GraphicEQ_ThirtyOne);
BENCHMARK(BM_DynamicsProcessor);
BENCHMARK(BM_PeakLimiter);
BENCHMARK(BM_Reverb);
BENCHMARK(BM_Delay);
BENCHMARK(BM_VoiceIsolation);
BENCHMARK(BM_TimePitch);

}  // namespace
}  // namespace fw
