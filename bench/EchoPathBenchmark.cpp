// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "CEchoCanceller/EchoCancellerC.h"
#include "CEchoCanceller/EchoPathEstimator.hpp"
#include "Support/Audio/EchoRoom.hpp"

// The echo path search on the capture thread, at 48 kHz with 10 ms canceller frames, fed with speech
// through a 200 ms room after the path was found (so both memories are evaluated). The share counters give
// the time as a percentage of the 10 ms frame.

namespace fw {
namespace {

constexpr int kRate = 48000;
constexpr int kFrame = 480;

struct Talk {
    Talk() : far(test::farEndTalk(8 * kRate, 11)), mic(test::EchoRoom(0.2, 16).hear(far)) {}

    const float* reference(std::size_t frame) const { return &far[(frame * kFrame) % (far.size() - kFrame)]; }
    const float* microphone(std::size_t frame) const {
        return &mic[(frame * kFrame) % (mic.size() - kFrame)];
    }

    std::vector<float> far, mic;
};

void addShareOfFrame(benchmark::State& state, double frames) {
    // Seconds per frame over 10 ms, in percent: elapsed / (frames × 1e-4).
    state.counters["share_of_10ms_%"] =
        benchmark::Counter(frames * 1e-4, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

std::unique_ptr<EchoPathEstimator> warmedUp(const Talk& talk, std::size_t& frame) {
    auto estimator = EchoPathEstimator::create(kRate, kFrame);
    for (frame = 0; frame < 300; ++frame) {
        const float* reference[2] = {talk.reference(frame), talk.reference(frame)};
        estimator->analyze(reference, 2, talk.microphone(frame));
    }
    return estimator;
}

// The average cost per frame: three of four frames only sum samples, the fourth runs the FFTs.
void BM_EchoPathEstimatorFrame(benchmark::State& state) {
    const Talk talk;
    std::size_t frame = 0;
    auto estimator = warmedUp(talk, frame);
    for (auto _ : state) {
        const float* reference[2] = {talk.reference(frame), talk.reference(frame)};
        estimator->analyze(reference, 2, talk.microphone(frame));
        ++frame;
    }
    addShareOfFrame(state, static_cast<double>(state.iterations()));
}
BENCHMARK(BM_EchoPathEstimatorFrame);

// The worst frame: the one that completes a hop of 40 ms and correlates it.
void BM_EchoPathEstimatorHopFrame(benchmark::State& state) {
    const Talk talk;
    std::size_t frame = 0;
    auto estimator = warmedUp(talk, frame);
    for (auto _ : state) {
        for (int quiet = 0; quiet < 3; ++quiet, ++frame) {
            const float* reference[2] = {talk.reference(frame), talk.reference(frame)};
            estimator->analyze(reference, 2, talk.microphone(frame));
        }
        const float* reference[2] = {talk.reference(frame), talk.reference(frame)};
        const auto began = std::chrono::steady_clock::now();
        estimator->analyze(reference, 2, talk.microphone(frame));
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
        ++frame;
    }
    addShareOfFrame(state, static_cast<double>(state.iterations()));
}
BENCHMARK(BM_EchoPathEstimatorHopFrame)->UseManualTime();

// For scale: a whole canceller frame (search, alignment and the library's canceller).
void BM_EchoCancellerFrame(benchmark::State& state) {
    const Talk talk;
    std::unique_ptr<fw_aec3, decltype(&fw_aec3_destroy)> canceller(fw_aec3_create(kRate, 2), fw_aec3_destroy);
    std::vector<float> mic(kFrame);
    std::size_t frame = 0;
    for (auto _ : state) {
        const float* reference[2] = {talk.reference(frame), talk.reference(frame)};
        std::copy_n(talk.microphone(frame), kFrame, mic.begin());
        fw_aec3_process(canceller.get(), reference, mic.data());
        ++frame;
    }
    addShareOfFrame(state, static_cast<double>(state.iterations()));
}
BENCHMARK(BM_EchoCancellerFrame);

}  // namespace
}  // namespace fw
