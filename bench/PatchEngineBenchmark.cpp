// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <benchmark/benchmark.h>

#include <chrono>

#include "AudioEngine/AudioEngine.hpp"
#include "AudioEngine/AudioUnitNode.hpp"
#include "AudioUnits/MatrixMixerUnit.hpp"
#include "CoreAudio/SimulatedHardware.hpp"
#include "FerrowaveCore/Engine/PatchEngine.hpp"
#include "FerrowaveCore/Devices/ProcessTap.hpp"
#include "Foundation/LogBackend.hpp"
#include "Foundation/VirtualTime.hpp"
#include "RealtimeProbe.hpp"
#include "Support/AudioUnits/GainUnit.hpp"

// One full cycle of a running patch under the simulated hardware: the bridge's capture of three sources
// into two buses, and the render of both buses through a pass-through effect and the matrix into three
// stereo outputs, 256 frames at 48 kHz. The engine's own share (inside its I/O blocks) is reported apart
// from the simulated hardware's, with the allocations made on the audio threads.

namespace fw {
namespace {

struct Rig {
    std::shared_ptr<ProcessTap> tap;
    std::unique_ptr<PatchEngine> engine;

    Rig(SimulatedSignal micSignal, SimulatedSignal programSignal) {
        VirtualTime::activate();
        LogBackend::setSink([](auto, auto, auto, auto) {});
        auto& hw = SimulatedHardware::shared();
        hw.reset();
        hw.installDriver();
        for (const char* mic : {"mic1", "mic2"}) {
            SimulatedDeviceSpec device;
            device.uid = device.name = mic;
            device.inputStreams = {1};
            hw.addDevice(device);
            hw.setInputSignal(mic, micSignal);
        }
        for (const char* out : {"out1", "out2", "out3"}) {
            SimulatedDeviceSpec device;
            device.uid = device.name = out;
            device.outputStreams = {2};
            hw.addDevice(device);
        }
        SimulatedProcessSpec program;
        program.pid = 4000;
        program.bundleID = "org.example.player";
        program.signal = std::move(programSignal);
        program.playing = true;
        const AudioObjectID process = hw.startProcess(program);
        tap = ProcessTap::make(process);

        auto matrix = std::make_shared<AudioUnitNode>(
            std::make_shared<MatrixMixerUnit>(MatrixMixerUnit::description, AudioComponentInstantiationOptions::none));
        auto pass = std::make_shared<AudioUnitNode>(std::make_shared<test::GainUnit>(1.0f));
        engine = std::make_unique<PatchEngine>(std::vector<std::string>{"mic1", "mic2"},
                                               std::vector<std::string>{"out1", "out2", "out3"}, PatchEngine::Taps{tap},
                                               std::vector<std::vector<PatchEngine::Unit>>{{pass}, {}},
                                               std::vector<int>{0, 0, 1}, matrix, std::nullopt, std::vector<int>{2, 2, 2},
                                               std::set<std::string>{});
        engine->tuning = EngineTuning{256, 0};
        engine->start();
        VirtualTime::advance(std::chrono::milliseconds(500));  // primed and steady
    }
    ~Rig() {
        engine->stop();
        engine.reset();
        tap.reset();
        SimulatedHardware::shared().reset();
        VirtualTime::deactivate();
        LogBackend::setSink({});
    }
};

// Times full cycles of the rig's running engine and reports the engine's share apart from the simulator's.
void timeCycles(benchmark::State& state) {
    constexpr double kPeriod = 256.0 / 48000;
    const auto period = std::chrono::nanoseconds(5'333'333);
    bench::RealtimeProbe probe;  // the engine's own share: the time inside its I/O blocks
    const auto began = std::chrono::steady_clock::now();
    for (auto _ : state) VirtualTime::advance(period);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    const double periods = static_cast<double>(state.iterations()) * kPeriod;
    state.counters["periodShare%"] = 100 * elapsed / periods;
    state.counters["engineShare%"] = 100 * probe.secondsInside() / periods;
    state.counters["simulatorShare%"] = 100 * (elapsed - probe.secondsInside()) / periods;
    state.counters["engineCycle_us"] = 1e6 * probe.secondsInside() / static_cast<double>(state.iterations());
    bench::reportAllocations(state, probe.allocationsInside());
}

void BM_PatchEngineCycle(benchmark::State& state) {
    Rig rig(SimulatedSignal::sine(1000, 0.5f), SimulatedSignal::sine(440, 0.25f));
    timeCycles(state);
}
BENCHMARK(BM_PatchEngineCycle)->Unit(benchmark::kMicrosecond);

// A cycle of an engine on its way out: its volume going to 0 and its output fading, here stretched over
// ten minutes so that every timed cycle is one of the fade's.
void BM_PatchEngineCycleFadingOut(benchmark::State& state) {
    Rig rig(SimulatedSignal::sine(1000, 0.5f), SimulatedSignal::sine(440, 0.25f));
    rig.engine->setOutputVolume(0);
    rig.engine->audioEngine().outputNode()->audioUnit()->fadeOut(600 * 48000);
    timeCycles(state);
}
BENCHMARK(BM_PatchEngineCycleFadingOut)->Unit(benchmark::kMicrosecond);

void BM_PatchEngineLatency(benchmark::State& state) {
    constexpr std::int64_t impulseAt = 48000;  // one second in
    for (auto _ : state) {
        Rig rig(SimulatedSignal::impulse(impulseAt), SimulatedSignal::silence());
        VirtualTime::advance(std::chrono::milliseconds(1500));
        const auto heard = SimulatedHardware::shared().firstSoundFrame("out1", 0);
        state.counters["latencyFrames"] = heard ? static_cast<double>(*heard - impulseAt) : -1.0;
    }
}
BENCHMARK(BM_PatchEngineLatency)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace fw


