// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>

#include "CoreAudio/SimulatedHardware.hpp"
#include "FerrowaveCore/Ducking/DuckBus.hpp"
#include "FerrowaveCore/Engine/InputBridge.hpp"
#include "FerrowaveCore/Engine/InputBridgeTestSupport.hpp"
#include "RealtimeProbe.hpp"
#include "Support/AllocationCounter.hpp"

// One capture callback of 4 sources (2 devices, 2 taps) into 2 buses, and one bus render, at 256 frames
// (5.333 ms at 48 kHz), with gains, ducking and levelling on.

namespace fw {
namespace {

// Measures both ends of one InputBridge: the capture callback that takes in four sources, and the
// render block of its first bus. BridgeSetup prepares the simulated devices, the bridge with its
// settings and one input list, which the benchmarks then feed in again and again. The capture run
// is timed by the library's loop. The render run captures before each render and reports its own
// time, so that only the render counts.
constexpr std::int64_t kFrames = 256;

struct BridgeSetup {
    BridgeSetup() {
        auto& hardware = SimulatedHardware::shared();
        // The simulated hardware is shared by the whole process, so devices left by an earlier
        // benchmark are cleared first.
        hardware.reset();
        hardware.installDriver();
        SimulatedDeviceSpec mic;
        mic.uid = mic.name = "bench-mic";
        mic.inputStreams = {1};
        hardware.addDevice(mic);
        SimulatedDeviceSpec duo;
        duo.uid = duo.name = "bench-duo";
        duo.inputStreams = {2};
        hardware.addDevice(duo);

        bridge = std::make_unique<InputBridge>(
            std::vector<std::string>{"bench-mic", "bench-duo"}, std::vector<std::string>{"TAP-A", "TAP-B"},
            std::vector<int>{0, 1, 0, 1}, 2, EngineTuning{0, 512}, std::set<std::string>{}, std::nullopt, duckBus);
        bridge->setGains({1.5f, 1.5f, 0.8f, 0.9f, 0.5f, 0.5f, 1.0f, 0.7f});
        using Duck = InputBridge::DuckSetting;
        // The masks name slots of the duck bus: 1ull << 4 is bit 4, and 0x30 is 48, bits 4 and 5.
        // These are the two slots given values below.
        bridge->setDucks(
            {Duck{}, Duck{0, 0.05f, 0.3f, 0}, Duck{0, 0.05f, 0.2f, 1ull << 4}, Duck{-1, 0.05f, 1, 0x30}});
        bridge->setAGC({{true, 0.3f}, {true, 0.25f}, {false, 0.3f}, {true, 0.2f}});
        duckBus.set(4, 0.5f);
        duckBus.set(5, 0.7f);

        auto tone = [](double hz, float amplitude) {
            return [hz, amplitude](std::uint32_t c, std::int64_t f) {
                // Adding c shifts each channel by one radian, so the channels of a stream differ.
                return amplitude *
                       static_cast<float>(std::sin(2 * M_PI * hz * static_cast<double>(f) / 48000 + c));
            };
        };
        // The streams follow the order of the sources: one channel for bench-mic and two for
        // bench-duo, then, past the switched-off stream, two for each tap.
        input.stream(1, kFrames, tone(440, 0.3f))
            .stream(2, kFrames, tone(660, 0.2f))
            .switchedOff(16, kFrames)
            .stream(2, kFrames, tone(880, 0.25f))
            .stream(2, kFrames, tone(1320, 0.1f));
    }
    ~BridgeSetup() {
        // The bridge goes before the devices it was built on. Left to the member destructors, it
        // would go only after the hardware reset.
        bridge.reset();
        SimulatedHardware::shared().reset();
    }

    DuckBus duckBus;
    std::unique_ptr<InputBridge> bridge;
    test::InputList input;
};

void BM_InputBridgeCapture(benchmark::State& state) {
    BridgeSetup setup;
    const AudioBufferList& list = setup.input.list();
    std::size_t allocations = 0;
    for (auto _ : state) {
        test::AllocationCounter counter;
        setup.bridge->captureForTesting(list);
        allocations += counter.count();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    bench::reportAllocations(state, allocations);
}
BENCHMARK(BM_InputBridgeCapture);

// The writer runs one callback ahead of each render (untimed), as the two device clocks keep it. Only
// the render is timed; a fixed iteration count keeps the untimed captures from stretching the run.
void BM_InputBridgeBusRender(benchmark::State& state) {
    BridgeSetup setup;
    const AudioBufferList& list = setup.input.list();
    // Four captures put 4 × 256 = 1024 frames in ahead of the first render. Each iteration then
    // adds 256 and asks for 256, which keeps that lead.
    for (int i = 0; i < 4; ++i) setup.bridge->captureForTesting(list);
    test::Stereo out{std::vector<float>(kFrames), std::vector<float>(kFrames)};
    // One buffer per channel, each of 256 × 4 = 1024 bytes of float samples.
    AudioBuffer buffers[2] = {{1, kFrames * 4, out.left.data()}, {1, kFrames * 4, out.right.data()}};
    AudioBufferList output{2, buffers};
    bool silence = false;
    const AudioTimeStamp time{};
    const auto& render = setup.bridge->sourceNodes()[0]->renderBlock();
    std::size_t allocations = 0;
    for (auto _ : state) {
        setup.bridge->captureForTesting(list);
        // Made after the capture, so that the capture's allocations stay out, and before the clock
        // starts, so that making the counter is not timed.
        test::AllocationCounter counter;
        const auto began = std::chrono::steady_clock::now();
        render(&silence, &time, kFrames, &output);
        benchmark::DoNotOptimize(out.left.data());
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
        allocations += counter.count();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    bench::reportAllocations(state, allocations);
}
BENCHMARK(BM_InputBridgeBusRender)->UseManualTime()->Iterations(200000);

}  // namespace
}  // namespace fw
