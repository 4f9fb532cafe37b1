// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

#include "AudioEngine/AudioEngine.hpp"
#include "AudioEngine/AudioSourceNode.hpp"
#include "AudioEngine/AudioUnitNode.hpp"
#include "RealTime/RealTimeTest.hpp"
#include "Support/AudioUnits/GainUnit.hpp"

namespace fw {
namespace {

using AudioEngineRealTimeTest = test::RealTimeTest;

std::shared_ptr<AudioSourceNode> constantSource(float value, std::atomic<int>* renders = nullptr) {
    return std::make_shared<AudioSourceNode>(
        AudioFormat::standard(48000, 2), [value, renders](bool*, const AudioTimeStamp*, std::uint32_t frames,
                                                         AudioBufferList* out) {
            for (std::uint32_t b = 0; b < out->numberBuffers; ++b)
                std::fill_n(static_cast<float*>(out->buffers[b].data), frames, value);
            if (renders) renders->fetch_add(1, std::memory_order_relaxed);
            return OSStatus{0};
        });
}

// The engine plays a constant on the device's own I/O thread while the main thread builds, taps, edits
// and tears down a silent branch beside it as fast as it can. Every render finds a whole plan, so not a
// single sample of the constant is missing, and nothing a render reads is freed under it.
TEST_F(AudioEngineRealTimeTest, GraphEditsNeverSilenceOrStarveTheRenderThread) {
    SimulatedDeviceSpec speaker = outputDevice("spk");
    speaker.bufferFrameSize = 64;
    addDevice(speaker);
    AudioEngine engine;
    ASSERT_EQ(engine.outputNode()->audioUnit()->setProperty(AudioUnitProperty::currentDevice, AudioUnitScopes::global,
                                                            0, std::uint32_t{*hardware.deviceID("spk")}),
              0);
    std::atomic<int> renders{0};
    auto playing = constantSource(0.25f, &renders);
    engine.attach(playing);
    engine.connect(playing, engine.mainMixerNode(), playing->format());
    engine.start();
    ASSERT_TRUE(waitUntil([&] { return renders.load() > 0; }));

    // What the speaker plays, gathered as it plays: a window of recent output read at the end would
    // miss the start on a busy machine, or hold nothing if the test's thread waited long after the stop.
    std::vector<float> played;
    std::int64_t from = 0;
    const auto gather = [&] {
        const auto more = hardware.playedOutput("spk", 0, from);
        played.insert(played.end(), more.begin(), more.end());
    };
    const auto fmt48 = AudioFormat::standard(48000, 2);
    int edits = 0;
    for (const int until = renders.load() + 300; renders.load() < until && edits < 100'000; ++edits) {
        gather();
        auto silent = constantSource(0.0f);
        auto mixer = std::make_shared<AudioMixerNode>();
        auto effect = std::make_shared<AudioUnitNode>(std::make_shared<test::GainUnit>(2.0f));
        for (const auto& node : std::vector<std::shared_ptr<AudioNode>>{silent, mixer, effect}) engine.attach(node);
        engine.connect(silent, mixer, silent->format());
        engine.connect(mixer, effect, fmt48);
        engine.connect(effect, engine.mainMixerNode(), 0, 1, fmt48);
        mixer->installTap(0, 256, std::nullopt, [](PCMBuffer&, const AudioTimeStamp&) {});
        effect->audioUnit()->setShouldBypassEffect(edits % 2 == 0);
        engine.disconnectNodeInput(effect);
        engine.connect(silent, effect, silent->format());
        mixer->removeTap(0);
        engine.detach(mixer);
        engine.detach(effect);
        engine.detach(silent);
    }
    engine.stop();
    gather();
    EXPECT_GT(edits, 0);

    // Everything played since the start: leading silence before it, nothing but the constant after.
    const auto first = std::find_if(played.begin(), played.end(), [](float x) { return x != 0.0f; });
    const auto last = std::find_if(played.rbegin(), played.rend(), [](float x) { return x != 0.0f; }).base();
    ASSERT_LT(first, last);
    EXPECT_GE(last - first, 300 * 64);
    EXPECT_EQ(std::count_if(first, last, [](float x) { return x != 0.25f; }), 0);
}

}  // namespace
}  // namespace fw
