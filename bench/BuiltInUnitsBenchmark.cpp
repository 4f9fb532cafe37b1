// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <random>

#include "AudioEngine/AudioUnitNode.hpp"
#include "AudioUnits/MatrixMixerUnit.hpp"
#include "CoreAudio/SimulatedHardware.hpp"
#include "FerrowaveCore/Engine/PatchEngine.hpp"
#include "FerrowaveCore/Units/AudioUnitDescriptor.hpp"
#include "FerrowaveCore/Units/BuiltIn/AirwindowsAU.hpp"
#include "FerrowaveCore/Units/BuiltIn/EqualizerAU.hpp"
#include "FerrowaveCore/Units/BuiltIn/DenoiseUnit.hpp"
#include "Foundation/LogBackend.hpp"
#include "Foundation/VirtualTime.hpp"
#include "RealtimeProbe.hpp"
#include "Support/AllocationCounter.hpp"

// One 256-frame stereo render of each built-in unit, and one engine cycle of a patch that runs the whole
// voice chain on two microphones. "periodShare%" is the time per render as a share of the 256-frame
// period at 48 kHz (5.33 ms); "allocations" counts heap allocations inside the units' renders.

namespace fw {
namespace {

// Times the units in two settings that share makeBuiltIn(). BM_BuiltInUnitRender calls one unit's
// render directly and feeds it looped noise through a pull block. BM_VoiceChainEngineCycle puts
// five units per microphone into a PatchEngine on simulated hardware, where advancing virtual time
// makes the I/O run. Setup stays outside the timed loops in both, and both report their period
// share and allocations at the end.
constexpr std::uint32_t kFrames = 256;
constexpr double kPeriodSeconds = kFrames / 48000.0;

AudioComponentDescription builtIn(const char* subType) {
    return {AudioComponentCode::effect, fourCharCode(subType), fourCharCode("Fwtc"), 0, 0};
}

// A high-pass and a low-pass at the ends, a shelf inside each and four peaks between, so one
// render works through five kinds of filter.
std::vector<EQBand> eightBands() {
    using K = EQBand::Kind;
    return {{K::highPass, 80, 0, 0.7f, true},    {K::lowShelf, 200, 3, 0.7f, true},
            {K::peak, 400, -2, 1, true},         {K::peak, 1000, 2, 1.5f, true},
            {K::peak, 2500, -3, 2, true},        {K::peak, 5000, 4, 1, true},
            {K::highShelf, 9000, 2, 0.7f, true}, {K::lowPass, 18000, 0, 0.7f, true}};
}

// Any code other than "neqz" and "nspc" yields an AirwindowsAU that carries the code in its
// description. There is no error for an unknown one.
std::shared_ptr<AudioUnit> makeBuiltIn(const char* subType) {
    const auto d = builtIn(subType);
    std::shared_ptr<AudioUnit> unit;
    if (std::strcmp(subType, "neqz") == 0) {
        auto eq = std::make_shared<EqualizerAU>(d, AudioComponentInstantiationOptions::none);
        eq->setBands(eightBands());
        unit = eq;
    } else if (std::strcmp(subType, "nspc") == 0) {
        unit = std::make_shared<SpectralDenoiseAU>(d, AudioComponentInstantiationOptions::none);
    } else {
        unit = std::make_shared<AirwindowsAU>(d, AudioComponentInstantiationOptions::none);
        // Settings that do audible work, so no kernel runs a shortcut.
        if (std::strcmp(subType, "awde") == 0) unit->parameterTree()->parameterWithAddress(0)->setValue(0.6f);
    }
    return unit;
}

// Render resources are allocated before the loop and released after it, so neither step enters the
// timing.
void BM_BuiltInUnitRender(benchmark::State& state, const char* subType) {
    auto unit = makeBuiltIn(subType);
    unit->allocateRenderResources();

    // A few seconds of speech-like noise, played in a loop.
    std::mt19937 random(1);
    std::normal_distribution<float> gauss(0.0f, 0.1f);
    // 96000 samples last two seconds at 48 kHz, because every channel reads from the same
    // position.
    std::vector<float> source(48000 * 2);
    // The factor swings between 0.2 and 1.0. One swing takes 2π / 0.0008, about 7850 samples, so
    // the noise rises and falls roughly six times a second.
    for (std::size_t i = 0; i < source.size(); ++i)
        source[i] = gauss(random) * (0.6f + 0.4f * std::sin(float(i) * 0.0008f));
    std::size_t at = 0;
    AURenderPullInputBlock pull = [&](AudioUnitRenderActionFlags*, const AudioTimeStamp*,
                                      AUAudioFrameCount frames, std::int64_t,
                                      AudioBufferList* input) -> OSStatus {
        // Every input buffer gets the same samples, so left and right are identical.
        for (std::uint32_t b = 0; b < input->numberBuffers; ++b)
            std::memcpy(input->buffers[b].data, source.data() + at, frames * sizeof(float));
        // Wrapping at the size less one request keeps the next copy inside the source. With 256
        // frames the limit is 95744, so the last start is 95488 and the following one is 0 again.
        at = (at + frames) % (source.size() - frames);
        return 0;
    };
    std::vector<float> left(kFrames), right(kFrames);
    // One buffer per channel, each 256 floats or 1024 bytes long. They point into the vectors
    // above, which must outlive the loop.
    AudioBuffer buffers[2] = {{1, kFrames * 4, left.data()}, {1, kFrames * 4, right.data()}};
    AudioBufferList output{2, buffers};
    AudioTimeStamp time;

    std::size_t allocations = 0;
    const bench::PeriodShare share(kPeriodSeconds);
    for (auto _ : state) {
        test::AllocationCounter counter;
        AudioUnitRenderActionFlags flags = 0;
        // DoNotOptimize and ClobberMemory keep the compiler from dropping the render or its writes
        // to the output, which nothing else reads.
        benchmark::DoNotOptimize(unit->render(&flags, &time, kFrames, 0, &output, &pull));
        benchmark::ClobberMemory();
        allocations += counter.count();
    }
    share.report(state);
    bench::reportAllocations(state, allocations);
    unit->deallocateRenderResources();
}
BENCHMARK_CAPTURE(BM_BuiltInUnitRender, Equalizer8Bands, "neqz")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BuiltInUnitRender, NoiseReducer, "nspc")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BuiltInUnitRender, DeEsser, "awde")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BuiltInUnitRender, SoftGate, "awsg")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BuiltInUnitRender, Loudness, "awpc")->Unit(benchmark::kMicrosecond);

// Builds the simulated devices and the running engine in its constructor and takes them down in
// its destructor. Virtual time, the log sink and the simulated hardware are global, so two rigs
// must not exist at once.
struct VoiceChainRig {
    std::unique_ptr<PatchEngine> engine;

    VoiceChainRig() {
        VirtualTime::activate();
        // This sink discards what it is given, so writing log lines does not add to the measured
        // time.
        LogBackend::setSink([](auto, auto, auto, auto) {});
        auto& hw = SimulatedHardware::shared();
        // The hardware object is shared, so devices left from earlier use are cleared before new
        // ones are added.
        hw.reset();
        hw.installDriver();
        for (const char* mic : {"mic1", "mic2"}) {
            SimulatedDeviceSpec device;
            device.uid = device.name = mic;
            device.inputStreams = {1};
            hw.addDevice(device);
        }
        hw.setInputSignal("mic1", SimulatedSignal::noise(0.1f, 1));
        hw.setInputSignal("mic2", SimulatedSignal::sine(220, 0.3f));
        SimulatedDeviceSpec out;
        out.uid = out.name = "out";
        out.outputStreams = {2};
        hw.addDevice(out);

        // Each chain gets unit instances of its own, ten in all, since a unit keeps state from one
        // render to the next.
        std::vector<std::vector<PatchEngine::Unit>> chains(2);
        for (auto& chain : chains)
            for (const char* subType : {"neqz", "nspc", "awde", "awsg", "awpc"}) {
                chain.push_back(std::make_shared<AudioUnitNode>(makeBuiltIn(subType)));
            }
        auto matrix = std::make_shared<AudioUnitNode>(std::make_shared<MatrixMixerUnit>(
            MatrixMixerUnit::description, AudioComponentInstantiationOptions::none));
        engine = std::make_unique<PatchEngine>(std::vector<std::string>{"mic1", "mic2"},
                                               std::vector<std::string>{"out"}, PatchEngine::Taps{},
                                               std::move(chains), std::vector<int>{0, 1}, matrix,
                                               std::nullopt, std::vector<int>{2}, std::set<std::string>{});
        engine->tuning = EngineTuning{256, 0};
        engine->start();
        // Half a second is about 94 periods of 256 frames. They run here so that start-up is not
        // timed.
        VirtualTime::advance(std::chrono::milliseconds(500));  // primed and steady
    }
    ~VoiceChainRig() {
        // The engine is stopped and destroyed while its simulated devices and virtual time still
        // exist; only then are those taken away.
        engine->stop();
        engine.reset();
        SimulatedHardware::shared().reset();
        VirtualTime::deactivate();
        LogBackend::setSink({});
    }
};

void BM_VoiceChainEngineCycle(benchmark::State& state) {
    VoiceChainRig rig;
    // 256 frames at 48 kHz last 5,333,333.3 ns, so each pass moves time on by one period, short by
    // a third of a nanosecond.
    const auto period = std::chrono::nanoseconds(5'333'333);
    // Everything the I/O blocks of the engine and the bridge allocate: the chains and what they pull.
    const bench::RealtimeProbe probe(bench::RealtimeProbe::Timing::off);
    const bench::PeriodShare share(kPeriodSeconds);
    // What is timed is the real time spent on the work that falls due within the advanced period,
    // not the period itself.
    for (auto _ : state) VirtualTime::advance(period);
    share.report(state);
    bench::reportAllocations(state, probe.allocationsInside());
}
BENCHMARK(BM_VoiceChainEngineCycle)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace fw
