// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <vector>

#include "AudioUnits/Effects/EffectUnit.hpp"
#include "AudioUnits/LV2/LV2HostedUnit.hpp"
#include "AudioUnits/LV2/LV2Unit.hpp"
#include "RealtimeProbe.hpp"
#include "Support/AllocationCounter.hpp"

// One render of 256 stereo frames through a gain: the tests' LV2 gain plug-in in process, the same gain
// as a platform unit (the platform effects' shell around a gain kernel), and the LV2 gain out of process
// — the audio thread's share alone, the full round trip through the host, and with the host stopped.
// "period%" is the share of the 256-frame period at 48 kHz (5.333 ms) one render takes, in per cent.

#ifdef FW_BENCH_LV2_PATH
namespace fw {
namespace {

// Compares the cost of one and the same gain in different kinds of audio unit. The benchmark
// functions at the end each build a unit, either the platform one around GainKernel or an LV2 one
// from lv2Gain, and pass it to renderGain, which sets the gain, renders in a loop and reports the
// figures. For a unit hosted in another process, the Host value decides whether waiting for that
// process is timed, left untimed or not done at all. The search path and host path go into the
// environment during static initialisation, before any benchmark scans for plug-ins.
constexpr std::uint32_t kFrames = 256;
constexpr double kRate = 48000;
constexpr const char* gainURI = "urn:ferrowave:test:gain";

// The variable exists only to run this lambda before main. The final 1 in each call replaces a
// value the user's environment already holds.
const bool environmentSet = [] {
    return setenv("LV2_PATH", FW_BENCH_LV2_PATH, 1) == 0 && setenv("FERROWAVE_LV2_HOST", FW_BENCH_LV2_HOST, 1) == 0;
}();

// Prepare and reset are empty because the gain keeps nothing from one block to the next.
class GainKernel final : public EffectKernel {
public:
    void prepare(const EffectParameters&, double, std::uint32_t, std::uint32_t) override {}
    void reset(const EffectParameters&) noexcept override {}
    void process(const EffectParameters& parameters, float* const* channels, std::uint32_t count,
                 std::uint32_t frames) noexcept override {
        const float db = parameters[0];
        // Converts decibels to a factor once per block: -6 dB gives 10^(-0.3), about 0.501. At -60
        // dB the formula would still give 0.001, so the bottom of the range is made true silence.
        const float gain = db <= -60.0f ? 0.0f : std::pow(10.0f, db / 20.0f);
        for (std::uint32_t c = 0; c < count; ++c)
            for (std::uint32_t i = 0; i < frames; ++i) channels[c][i] *= gain;
    }
};

class PlatformGainUnit final : public EffectUnit {
public:
    PlatformGainUnit()
        : EffectUnit({fourCC("aufx"), fourCC("gain"), fourCC("appl")}, AudioComponentInstantiationOptions::none,
                     {effectParameter(0, "gain", "Gain", AudioUnitParameterUnit::decibels, -60, 12, 0)},
                     std::make_unique<GainKernel>()) {}
};

// Gives null if no scanned plug-in has the URI. lv2Gain passes the null on and renderGain then
// skips the run with an error.
std::shared_ptr<const LV2PlugInInfo> gainPlugIn() {
    for (auto& info : LV2PlugIns::scan())
        if (info.uri == gainURI) return std::make_shared<LV2PlugInInfo>(std::move(info));
    return nullptr;
}

// roundTrip waits for the host inside the measured time and audioThreadOnly after it. stopped
// never waits, since a suspended host could not answer.
enum class Host { none, audioThreadOnly, roundTrip, stopped };

void renderGain(benchmark::State& state, std::shared_ptr<AudioUnit> unit, Host host = Host::none) {
    if (!unit) {
        state.SkipWithError("the tests' LV2 bundle is not on LV2_PATH");
        return;
    }
    unit->parameterTree()->parameterWithAddress(0)->setValue(-6);
    unit->allocateRenderResources();
    // Null for units that run in process. Any Host value other than none therefore needs an
    // LV2HostedUnit, as the pointer is used unchecked in those cases.
    auto* hosted = dynamic_cast<LV2HostedUnit*>(unit.get());
    // SIGSTOP suspends the process without ending it and cannot be caught. It is sent after the
    // render resources are allocated, so the setup still has a running host.
    if (host == Host::stopped) kill(hosted->hostProcessID(), SIGSTOP);

    // Two seconds of tone made in advance, so the measured renders copy samples and compute no
    // sines.
    std::vector<float> signal(96000);
    for (std::size_t i = 0; i < signal.size(); ++i) signal[i] = static_cast<float>(0.3 * std::sin(2 * M_PI * 440 * i / kRate));
    std::size_t position = 0;
    // Each channel gets the same samples, because position moves on only after the render.
    AURenderPullInputBlock pull = [&](AudioUnitRenderActionFlags*, const AudioTimeStamp*, AUAudioFrameCount n,
                                      std::int64_t, AudioBufferList* list) -> OSStatus {
        for (std::uint32_t c = 0; c < list->numberBuffers; ++c)
            std::copy_n(signal.data() + position, n, static_cast<float*>(list->buffers[c].data));
        return 0;
    };
    std::vector<float> left(kFrames), right(kFrames);
    std::size_t allocations = 0;
    std::chrono::duration<double> rendering{0};
    for (auto _ : state) {
        // Built anew for each render, so whatever the unit did to the list last time does not
        // carry over.
        AudioBuffer buffers[2] = {{1, kFrames * 4, left.data()}, {1, kFrames * 4, right.data()}};
        AudioBufferList list{2, buffers};
        AudioUnitRenderActionFlags flags = 0;
        const auto start = std::chrono::steady_clock::now();
        test::AllocationCounter counter;
        benchmark::DoNotOptimize(unit->render(&flags, nullptr, kFrames, 0, &list, &pull));
        // Read before any wait for the host, so allocations made while waiting are not counted.
        allocations += counter.count();
        if (host == Host::roundTrip) hosted->waitForHost(std::chrono::seconds(1));
        // Summed by hand because the library's own time also takes in the untimed wait below. The
        // counters, not the library's time column, hold the result.
        rendering += std::chrono::steady_clock::now() - start;
        // Outside the measured time the host catches up, as it has a whole period to do in the program.
        if (host == Host::audioThreadOnly) hosted->waitForHost(std::chrono::seconds(1));
        // Wraps at 96000 - 256 = 95744, which is 374 blocks, so a pull of 256 frames never reads
        // past the end of the signal.
        position = (position + kFrames) % (signal.size() - kFrames);
    }
    // Time spent divided by the audio time rendered: an average of 53.3 µs against a period of
    // 5.333 ms gives 1.
    state.counters["period%"] = 100 * rendering.count() / (static_cast<double>(state.iterations()) * kFrames / kRate);
    state.counters["us/render"] = 1e6 * rendering.count() / static_cast<double>(state.iterations());
    bench::reportAllocations(state, allocations);
    if (hosted) state.counters["hostFailed"] = hosted->hostFailed();
    unit->deallocateRenderResources();
}

std::shared_ptr<AudioUnit> lv2Gain(AudioComponentInstantiationOptions options) {
    const auto plugIn = gainPlugIn();
    if (!plugIn) return nullptr;
    const auto description = LV2PlugIns::componentDescription(gainURI);
    if (options == AudioComponentInstantiationOptions::loadOutOfProcess)
        return std::make_shared<LV2HostedUnit>(description, options, plugIn);
    return std::make_shared<LV2Unit>(description, options, plugIn);
}

void BM_GainAsPlatformUnit(benchmark::State& s) { renderGain(s, std::make_shared<PlatformGainUnit>()); }
void BM_GainAsLV2InProcess(benchmark::State& s) { renderGain(s, lv2Gain(AudioComponentInstantiationOptions::none)); }
void BM_GainAsLV2OutOfProcessAudioThread(benchmark::State& s) {
    renderGain(s, lv2Gain(AudioComponentInstantiationOptions::loadOutOfProcess), Host::audioThreadOnly);
}
void BM_GainAsLV2OutOfProcessRoundTrip(benchmark::State& s) {
    renderGain(s, lv2Gain(AudioComponentInstantiationOptions::loadOutOfProcess), Host::roundTrip);
}
void BM_GainAsLV2OutOfProcessHostStopped(benchmark::State& s) {
    renderGain(s, lv2Gain(AudioComponentInstantiationOptions::loadOutOfProcess), Host::stopped);
}

BENCHMARK(BM_GainAsPlatformUnit);
BENCHMARK(BM_GainAsLV2InProcess);
BENCHMARK(BM_GainAsLV2OutOfProcessAudioThread);
BENCHMARK(BM_GainAsLV2OutOfProcessRoundTrip);
BENCHMARK(BM_GainAsLV2OutOfProcessHostStopped);

}  // namespace
}  // namespace fw
#endif
