// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "CoreAudio/SimulatedHardware.hpp"
#include "FerrowaveCore/Ducking/DuckBus.hpp"
#include "FerrowaveCore/Ducking/DuckSidechain.hpp"
#include "RealtimeProbe.hpp"
#include "Support/AllocationCounter.hpp"

// One I/O cycle of a ducking sidechain at 256 frames (5.333 ms at 48 kHz) on a mono and on a stereo
// microphone: the peak of the input, one envelope step, one slot write. "periodShare%" is the time per
// cycle as a share of the period; "allocations" counts heap allocations in 1000 cycles before the timing.

namespace fw {
namespace {

constexpr std::uint32_t kFrames = 256;
constexpr double kPeriodSeconds = kFrames / 48000.0;

void BM_DuckSidechainCycle(benchmark::State& state) {
    const auto channels = static_cast<std::uint32_t>(state.range(0));
    auto& hardware = SimulatedHardware::shared();
    hardware.reset();
    SimulatedDeviceSpec mic;
    mic.uid = mic.name = "bench-mic";
    mic.inputStreams = {channels};
    hardware.addDevice(mic);

    DuckBus bus;
    auto sidechain = DuckSidechain::create("bench-mic", 0, {0.025f, 0.125f, 20, 400}, bus);
    // A voice-level tone, so the envelope works toward the floor.
    std::vector<float> samples(kFrames * channels);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] =
            0.3f * static_cast<float>(std::sin(2 * M_PI * 300 * static_cast<double>(i / channels) / 48000));
    AudioBuffer buffer{channels, static_cast<std::uint32_t>(samples.size() * 4), samples.data()};
    const AudioBufferList input{1, &buffer};

    std::size_t allocations = 0;
    {
        test::AllocationCounter counter;
        for (int i = 0; i < 1000; ++i) sidechain->captureForTesting(input);
        allocations = counter.count();
    }
    const bench::PeriodShare share(kPeriodSeconds);
    for (auto _ : state) {
        sidechain->captureForTesting(input);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    share.report(state);
    bench::reportAllocations(state, allocations);

    sidechain.reset();
    hardware.reset();
}
BENCHMARK(BM_DuckSidechainCycle)->ArgName("channels")->Arg(1)->Arg(2);

}  // namespace
}  // namespace fw
