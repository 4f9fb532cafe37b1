// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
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

/// The gain out of process at −20 dB: its sound tells the effect's from the dry one.
std::shared_ptr<LV2HostedUnit> hostedAtMinus20() {
    auto hosted = make<LV2HostedUnit>(AudioComponentInstantiationOptions::loadOutOfProcess);
    hosted->parameterTree()->parameterWithAddress(0)->setValue(-20);
    return hosted;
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

/// Whether every block of `out` carries sound: what a host did not answer in time is heard dry, never
/// as a gap.
bool neverSilent(const Samples& out) {
    for (std::size_t at = 0; at + block <= out.size(); at += block)
        if (std::all_of(out.begin() + static_cast<std::ptrdiff_t>(at), out.begin() + static_cast<std::ptrdiff_t>(at + block),
                        [](float x) { return std::fabs(x) < 1e-4f; }))
            return false;
    return true;
}

/// The host's voluntary context switches so far: how often it woke.
long wakeUpsOf(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("voluntary_ctxt_switches:")) return std::stol(line.substr(line.find(':') + 1));
    return -1;
}

TEST(LV2HostedUnit, AKilledHostIsFoundAtOnceAndThePatchPlaysOnDry) {
    auto hosted = hostedAtMinus20();
    int announced = 0;
    hosted->addPropertyListener(AudioUnitProperty::outOfProcessHostFailed,
                                [&](AudioUnitPropertyID, AudioUnitScope, AudioUnitElement) { ++announced; });
    HostedHarness harness(hosted);
    const Samples tone = test::sine(440, 0.5f, 8 * block);
    harness.run(tone);
    ASSERT_EQ(kill(hosted->hostProcessID(), SIGKILL), 0);

    // The render never waits for the host: block after block it plays on, and the monitor finds the end.
    const Samples meanwhile = harness.run(tone, false);
    EXPECT_TRUE(neverSilent(meanwhile));
    EXPECT_TRUE(mainQueueUntil([&] { return announced == 1 && hosted->hostProcessID() == 0; }));
    EXPECT_TRUE(hosted->hostFailed());
    const Samples dry = harness.run(tone, false);
    EXPECT_EQ(dry, tone);  // the effect is left out, the sound goes on
    EXPECT_EQ(harness.allocations, 0u);
}

// A host that stops answering is ended once it has answered nothing for the hang timeout, however many
// blocks were handed to it meanwhile, and the sound stays dry, not silent, until then and after.
TEST(LV2HostedUnit, AHostThatStopsAnsweringIsEndedAfterTheHangTimeoutAndTheSoundStaysDryMeanwhile) {
    auto hosted = hostedAtMinus20();
    HostedHarness harness(hosted);
    const Samples tone = test::sine(440, 0.5f, 8 * block);
    harness.run(tone);
    ASSERT_EQ(kill(hosted->hostProcessID(), SIGSTOP), 0);
    const auto stopped = std::chrono::steady_clock::now();
    std::size_t blocks = 0;
    bool dry = true;
    while (!hosted->hostFailed() && std::chrono::steady_clock::now() - stopped < LV2HostedUnit::hangTimeout + 5s) {
        const Samples out = harness.run(Samples(tone.begin(), tone.begin() + block), false);
        dry = dry && neverSilent(out);
        ++blocks;
        std::this_thread::yield();
    }
    ASSERT_TRUE(hosted->hostFailed());
    EXPECT_GE(std::chrono::steady_clock::now() - stopped, LV2HostedUnit::hangTimeout);
    EXPECT_GT(blocks, 100u) << "judged by time, not by blocks";
    EXPECT_TRUE(dry);
    EXPECT_EQ(harness.run(tone, false), tone);
}

// After a stall of ours the sound server runs catch-up cycles faster than any host answers, and a host
// may be held back for a few hundred milliseconds: neither is the plug-in's hang. The blocks it could
// not answer in time are heard dry, and the effect comes back as soon as it answers again.
TEST(LV2HostedUnit, CatchUpCyclesAndAHostHeldBackAWhileNeverEndAHostThatAnswers) {
    auto hosted = hostedAtMinus20();
    int announced = 0;
    hosted->addPropertyListener(AudioUnitProperty::outOfProcessHostFailed,
                                [&](AudioUnitPropertyID, AudioUnitScope, AudioUnitElement) { ++announced; });
    HostedHarness harness(hosted);
    const Samples tone = test::sine(440, 0.5f, 44 * block);
    harness.run(Samples(tone.begin(), tone.begin() + 4 * block));
    const int host = hosted->hostProcessID();

    // Bursts of 44 blocks handed over at once, the host catching up between them, for longer than the
    // hang timeout.
    const auto began = std::chrono::steady_clock::now();
    bool dry = true;
    while (std::chrono::steady_clock::now() - began < LV2HostedUnit::hangTimeout + 1s) {
        dry = dry && neverSilent(harness.run(tone, false));
        ASSERT_TRUE(hosted->waitForHost(5s));
    }
    // Held back for a few hundred milliseconds while blocks keep coming.
    ASSERT_EQ(kill(host, SIGSTOP), 0);
    const auto held = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - held < 300ms) {
        dry = dry && neverSilent(harness.run(Samples(tone.begin(), tone.begin() + block), false));
        std::this_thread::yield();
    }
    ASSERT_EQ(kill(host, SIGCONT), 0);
    ASSERT_TRUE(hosted->waitForHost(5s));
    EXPECT_TRUE(dry);

    VirtualTime::runPending();
    EXPECT_FALSE(hosted->hostFailed());
    EXPECT_EQ(announced, 0);
    EXPECT_EQ(hosted->hostProcessID(), host);
    // The effect is heard again: -20 dB, one block late.
    const Samples wet = harness.run(Samples(tone.begin(), tone.begin() + 8 * block));
    const float peak = *std::max_element(wet.begin() + 2 * block, wet.end());
    EXPECT_NEAR(peak, 0.05f, 0.005f);
    EXPECT_EQ(harness.allocations, 0u);
}

// A slot that is off hands its host nothing, so the host sleeps; switched on again the effect is heard.
TEST(LV2HostedUnit, WhileItsSlotIsOffTheHostSleeps) {
    auto hosted = hostedAtMinus20();
    HostedHarness harness(hosted);
    const Samples tone = test::sine(440, 0.5f, 100 * block);
    harness.run(Samples(tone.begin(), tone.begin() + 8 * block));
    hosted->setShouldBypassEffect(true);
    harness.run(Samples(tone.begin(), tone.begin() + 8 * block));  // the fade to the input settles

    // Block by block, as a sound server's cycles come: a host handed each one would wake for each.
    const long before = wakeUpsOf(hosted->hostProcessID());
    const Samples off = harness.run(tone);
    EXPECT_EQ(off, tone);
    EXPECT_LE(wakeUpsOf(hosted->hostProcessID()) - before, 2) << "the host woke for a slot that is off";

    hosted->setShouldBypassEffect(false);
    const Samples on = harness.run(Samples(tone.begin(), tone.begin() + 16 * block));
    EXPECT_NEAR(*std::max_element(on.begin() + 8 * block, on.end()), 0.05f, 0.005f);
    EXPECT_EQ(harness.allocations, 0u);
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
