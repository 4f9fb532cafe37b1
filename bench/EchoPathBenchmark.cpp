// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "CEchoCanceller/EchoCancellerC.h"
#include "CEchoCanceller/EchoPathEstimator.hpp"
#include "Support/Audio/EchoRoom.hpp"

// The echo path search on the capture thread, at 48 kHz with 10 ms canceller frames, fed with speech
// through a 200 ms room after the path was found (so both memories are evaluated). Each run is labelled
// with its time per frame as a share of the 10 ms frame.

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

// Labels the run with its time per frame as a share of the 10 ms the frame lasts.
void labelShareOfFrame(benchmark::State& state, double seconds) {
    const double share = seconds / static_cast<double>(state.iterations()) / 0.010;
    state.SetLabel(std::to_string(share * 100).substr(0, 5) + " % of a 10 ms frame");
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
    const auto began = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const float* reference[2] = {talk.reference(frame), talk.reference(frame)};
        estimator->analyze(reference, 2, talk.microphone(frame));
        ++frame;
    }
    labelShareOfFrame(state, std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
}
BENCHMARK(BM_EchoPathEstimatorFrame);

// The worst frame: the one that completes a hop of 40 ms and correlates it.
void BM_EchoPathEstimatorHopFrame(benchmark::State& state) {
    const Talk talk;
    std::size_t frame = 0;
    auto estimator = warmedUp(talk, frame);
    double timed = 0;
    for (auto _ : state) {
        for (int quiet = 0; quiet < 3; ++quiet, ++frame) {
            const float* reference[2] = {talk.reference(frame), talk.reference(frame)};
            estimator->analyze(reference, 2, talk.microphone(frame));
        }
        const float* reference[2] = {talk.reference(frame), talk.reference(frame)};
        const auto began = std::chrono::steady_clock::now();
        estimator->analyze(reference, 2, talk.microphone(frame));
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        state.SetIterationTime(seconds);
        timed += seconds;
        ++frame;
    }
    labelShareOfFrame(state, timed);
}
BENCHMARK(BM_EchoPathEstimatorHopFrame)->UseManualTime();

// For scale: a whole canceller frame (search, alignment and the library's canceller).
void BM_EchoCancellerFrame(benchmark::State& state) {
    const Talk talk;
    std::unique_ptr<fw_aec3, decltype(&fw_aec3_destroy)> canceller(fw_aec3_create(kRate, 2), fw_aec3_destroy);
    std::vector<float> mic(kFrame);
    std::size_t frame = 0;
    const auto began = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const float* reference[2] = {talk.reference(frame), talk.reference(frame)};
        std::copy_n(talk.microphone(frame), kFrame, mic.begin());
        fw_aec3_process(canceller.get(), reference, mic.data());
        ++frame;
    }
    labelShareOfFrame(state, std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
}
BENCHMARK(BM_EchoCancellerFrame);

}  // namespace
}  // namespace fw
