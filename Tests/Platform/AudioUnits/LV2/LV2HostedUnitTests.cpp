// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <csignal>
#include <cstdlib>
#include <thread>

#include "AudioUnits/AUError.hpp"
#include "AudioUnits/LV2/LV2HostedUnit.hpp"
#include "AudioUnits/LV2/LV2Unit.hpp"
#include "Foundation/VirtualTime.hpp"
#include "Platform/AudioUnits/Effects/EffectHarness.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using test::Samples;

// Only the tests' own bundle is on the search path, and the host is the one just built.
const bool environmentSet = [] {
    return setenv("LV2_PATH", FW_TEST_LV2_PATH, 1) == 0 && setenv("FERROWAVE_LV2_HOST", FW_TEST_LV2_HOST, 1) == 0;
}();

constexpr const char* gainURI = "urn:ferrowave:test:gain";
constexpr std::uint32_t block = 256;

std::shared_ptr<const LV2PlugInInfo> gainPlugIn() {
    for (auto& info : LV2PlugIns::scan())
        if (info.uri == gainURI) return std::make_shared<LV2PlugInInfo>(std::move(info));
    return nullptr;
}

template <typename Unit>
std::shared_ptr<Unit> make(AudioComponentInstantiationOptions options) {
    return std::make_shared<Unit>(LV2PlugIns::componentDescription(gainURI), options, gainPlugIn());
}

/// Renders `signal` on both channels in blocks, letting the host answer each block when `waitForHost`.
class HostedHarness {
public:
    explicit HostedHarness(std::shared_ptr<LV2HostedUnit> unit) : unit_(std::move(unit)) {
        unit_->allocateRenderResources();
    }
    ~HostedHarness() { unit_->deallocateRenderResources(); }

    Samples run(const Samples& signal, bool waitForHost = true) {
        Samples out(signal.size());
        for (std::size_t at = 0; at + block <= signal.size(); at += block) {
            AURenderPullInputBlock pull = [&](AudioUnitRenderActionFlags*, const AudioTimeStamp*, AUAudioFrameCount n,
                                              std::int64_t, AudioBufferList* list) -> OSStatus {
                for (std::uint32_t c = 0; c < list->numberBuffers; ++c)
                    std::copy_n(signal.data() + at, n, static_cast<float*>(list->buffers[c].data));
                return 0;
            };
            AudioBuffer buffers[2] = {{1, 0, nullptr}, {1, 0, nullptr}};
            AudioBufferList list{2, buffers};
            {
                test::AllocationCounter counter;
                EXPECT_EQ(unit_->render(nullptr, nullptr, block, 0, &list, &pull), AUStatus::noErr);
                allocations += counter.count();
            }
            std::copy_n(static_cast<const float*>(buffers[0].data), block, out.data() + at);
            if (waitForHost) {
                EXPECT_TRUE(unit_->waitForHost(5s));
            }
        }
        return out;
    }

    std::size_t allocations = 0;

private:
    std::shared_ptr<LV2HostedUnit> unit_;
};

// Runs the main queue until `done` or five seconds passed; the host's monitor reports from its own thread.
bool mainQueueUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        VirtualTime::runPending();
        std::this_thread::yield();
    }
    return done();
}

TEST(LV2HostedUnit, SoundsAsInProcessOneBlockLaterAndSaysSoInItsLatency) {
    ASSERT_TRUE(environmentSet);
    auto hosted = make<LV2HostedUnit>(AudioComponentInstantiationOptions::loadOutOfProcess);
    EXPECT_FALSE(hosted->isLoadedInProcess());
    EXPECT_GT(hosted->hostProcessID(), 0);
    auto local = make<LV2Unit>(AudioComponentInstantiationOptions::none);
    for (AudioUnit* unit : {static_cast<AudioUnit*>(hosted.get()), static_cast<AudioUnit*>(local.get())}) {
        unit->parameterTree()->parameterWithAddress(0)->setValue(-6);
        unit->parameterTree()->parameterWithAddress(1)->setValue(5);
        unit->setCurrentPreset(AUAudioUnitPreset{0, "Halbiert"});  // also trims in the plug-in's own state
        unit->parameterTree()->parameterWithAddress(1)->setValue(5);
    }
    const Samples signal = test::sine(440, 0.5f, 48 * block);
    HostedHarness harness(hosted);
    const Samples late = harness.run(signal);
    EXPECT_EQ(harness.allocations, 0u);
    const Samples expected = test::EffectHarness(local, block).run(signal);
    for (std::size_t i = block; i < signal.size(); i += 37) ASSERT_NEAR(late[i], expected[i - block], 1e-6f) << i;
    EXPECT_DOUBLE_EQ(hosted->latency(), (5.0 + block) / 48000);

    // What it keeps brings the same sound back, the plug-in's own trim included.
    const auto state = hosted->fullState();
    ASSERT_TRUE(state);
    auto restored = make<LV2Unit>(AudioComponentInstantiationOptions::none);
    restored->setFullState(state);
    EXPECT_EQ(test::EffectHarness(restored, block).run(signal), expected);
}

TEST(LV2HostedUnit, ItsSavedStateHasWhatThePlugInChangedInItsOwnState) {
    auto hosted = make<LV2HostedUnit>(AudioComponentInstantiationOptions::loadOutOfProcess);
    const auto trimOf = [&] {
        const auto state = hosted->fullState();
        const auto text = state ? state->find(LV2Unit::statePlugInStateKey) : PlistDictionary::const_iterator{};
        return state && text != state->end() && text->second.string() ? *text->second.string() : std::string();
    };
    hosted->parameterTree()->parameterWithAddress(1)->setValue(63);  // the plug-in halves its trim
    HostedHarness harness(hosted);
    harness.run(test::sine(441, 0.5f, 4 * block));
    // The host saves it within a second, and the unit reads it without asking.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (trimOf().find("0.5") == std::string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_THAT(trimOf(), HasSubstr("0.5"));
}

TEST(LV2HostedUnit, AnotherFormatStartsANewHostThatKeepsThePlugInsState) {
    auto hosted = make<LV2HostedUnit>(AudioComponentInstantiationOptions::loadOutOfProcess);
    hosted->setCurrentPreset(AUAudioUnitPreset{0, "Halbiert"});
    const int first = hosted->hostProcessID();
    hosted->inputBusses()[0].setFormat(AudioFormat::standard(44100, 2));
    hosted->outputBusses()[0].setFormat(AudioFormat::standard(44100, 2));
    HostedHarness harness(hosted);
    EXPECT_NE(hosted->hostProcessID(), first);
    const Samples out = harness.run(test::sine(441, 0.5f, 40 * block));
    EXPECT_NEAR(*std::max_element(out.begin() + 8 * block, out.end()), 0.5f * 0.5f * 0.501f, 0.002f);
}

TEST(LV2HostedUnit, AKilledOrStoppedHostIsFoundWithinAFewBlocksAndThePatchPlaysOn) {
    for (const int signal : {SIGKILL, SIGSTOP}) {
        SCOPED_TRACE(signal);
        auto hosted = make<LV2HostedUnit>(AudioComponentInstantiationOptions::loadOutOfProcess);
        hosted->parameterTree()->parameterWithAddress(0)->setValue(-20);
        int announced = 0;
        hosted->addPropertyListener(AudioUnitProperty::outOfProcessHostFailed,
                                    [&](AudioUnitPropertyID, AudioUnitScope, AudioUnitElement) { ++announced; });
        HostedHarness harness(hosted);
        const Samples tone = test::sine(440, 0.5f, 8 * block);
        harness.run(tone);
        ASSERT_EQ(kill(hosted->hostProcessID(), signal), 0);

        // The render never waits for the host: it goes on block after block, and gives up on it soon.
        harness.run(test::sine(440, 0.5f, (LV2HostedUnit::missLimit + 2) * block), false);
        EXPECT_TRUE(hosted->hostFailed());
        EXPECT_EQ(harness.allocations, 0u);
        const Samples dry = harness.run(tone, false);
        EXPECT_EQ(dry, tone);  // the effect is left out, the sound goes on
        EXPECT_TRUE(mainQueueUntil([&] { return announced == 1 && hosted->hostProcessID() == 0; }));
    }
}

TEST(LV2HostedUnit, AHostThatCannotRunThePlugInFailsTheLoad) {
    auto missing = std::make_shared<LV2PlugInInfo>(*gainPlugIn());
    missing->uri = "urn:ferrowave:test:absent";
    auto load = [&] {
        LV2HostedUnit unit(LV2PlugIns::componentDescription(missing->uri),
                           AudioComponentInstantiationOptions::loadOutOfProcess, missing);
    };
    EXPECT_THROW(load(), AUError);
}

}  // namespace
}  // namespace fw
