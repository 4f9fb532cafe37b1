// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "App/Support/DevicesStoreFixture.hpp"
#include "Support/Audio/ClickEnergy.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;

// A steady 220 Hz tone at −12 dBFS: its own largest step from one sample to the next.
constexpr float kToneAmplitude = 0.2512f;
const float kToneStep = 2 * kToneAmplitude * std::sin(std::numbers::pi_v<float> * 220 / 48000);
// Quieter than this counts as the gap between the old engine's sound and the new one's.
constexpr float kSilence = 1e-3f;
// The gap a restart leaves: the old engine's fade and a cycle of silence, the new one's start and the
// first step of its fade-in.
constexpr std::size_t kLongestGap = 1680;  // 35 ms

/// What a speaker played around an event: its largest sample-to-sample step and its longest silence.
struct Heard {
    float largestStep = 0;
    std::size_t longestSilence = 0;
    bool endsSilent = false;
};

Heard measure(const std::vector<float>& samples) {
    Heard heard{.largestStep = test::largestStep(samples)};
    std::size_t run = 0;
    for (const float sample : samples) {
        run = std::abs(sample) < kSilence ? run + 1 : 0;
        heard.longestSilence = std::max(heard.longestSilence, run);
    }
    heard.endsSilent = run > 0;
    return heard;
}

// One running patch from a microphone to two speakers (and its own device), the tone playing; every
// event that restarts or stops it, as users make them happen.
class DevicesStoreRestartClicks : public test::DevicesStoreTest {
protected:
    DevicesStoreRestartClicks() {
        addDevice(inputDevice("mic"));
        hardware.setInputSignal("mic", SimulatedSignal::sine(220, kToneAmplitude));
        for (const char* uid : {"spkA", "spkB", "spkC"}) addDevice(outputDevice(uid));
        writeDevicesFile({PatchConfig{.name = "P",
                                      .sources = {device("mic")},
                                      .sinks = {device("spkA"), device("spkB")},
                                      .running = true}});
        store = makeDevices();
        store->requestMicAndRefreshAll();
        VirtualTime::advance(1s);
    }

public:
    using test::DevicesStoreTest::outputDevice;

    GraphStore& patch() const { return *store->devices()[0]; }

    /// The patch's stored form with its speakers `spkA` and `spkC`.
    PatchConfig otherSpeakers() const {
        PatchConfig config = store->sceneState().configs[0];
        for (auto& s : config.sinks)
            if (s.uid == "spkB") s.uid = "spkC";
        for (auto& r : config.routes)
            if (r.toUID == "spkB") r.toUID = "spkC";
        return config;
    }

    std::unique_ptr<DevicesStore> store;
};

// What a speaker does across an event.
enum class Fate { playsOn, stops, starts };

struct RestartCase {
    const char* what;
    void (*setup)(DevicesStoreRestartClicks&);
    void (*event)(DevicesStoreRestartClicks&);
    std::vector<std::pair<const char*, Fate>> speakers;
};

void PrintTo(const RestartCase& c, std::ostream* os) { *os << c.what; }

class RestartClicks : public DevicesStoreRestartClicks, public ::testing::WithParamInterface<RestartCase> {};

TEST_P(RestartClicks, FadeWithoutAStepLargerThanTwiceTheTonesOwnAndKeepTheGapShort) {
    const RestartCase& c = GetParam();
    if (c.setup) c.setup(*this);
    ASSERT_GT(level("spkA", 0), 0.1f);
    const std::int64_t before = hardware.currentFrame("spkA") - 4800;
    c.event(*this);
    VirtualTime::advance(2s);
    const auto frames = static_cast<std::size_t>(hardware.currentFrame("spkA") - before);

    for (const auto& [uid, fate] : c.speakers)
        for (std::uint32_t channel : {0u, 1u}) {
            SCOPED_TRACE(std::string(uid) + " channel " + std::to_string(channel));
            const Heard heard = measure(hardware.recentOutput(uid, channel, frames));
            EXPECT_LE(heard.largestStep, 2 * kToneStep) << heard.largestStep / kToneStep << "x the tone's step";
            EXPECT_EQ(heard.endsSilent, fate == Fate::stops);
            if (fate == Fate::playsOn) {
                EXPECT_LT(heard.longestSilence, kLongestGap);
            }
        }
}

INSTANTIATE_TEST_SUITE_P(
    Events, RestartClicks,
    ::testing::Values(
        RestartCase{"SecondSpeakerUnplugged", nullptr,
                    [](DevicesStoreRestartClicks&) { SimulatedHardware::shared().removeDevice("spkB"); },
                    {{"spkA", Fate::playsOn}}},
        RestartCase{"SecondSpeakerPluggedBack",
                    [](DevicesStoreRestartClicks&) {
                        SimulatedHardware::shared().removeDevice("spkB");
                        VirtualTime::advance(2s);
                    },
                    [](DevicesStoreRestartClicks&) {
                        SimulatedHardware::shared().addDevice(DevicesStoreRestartClicks::outputDevice("spkB"));
                    },
                    {{"spkA", Fate::playsOn}, {"spkB", Fate::starts}}},
        RestartCase{"OutputMovedToAnotherSpeaker", nullptr,
                    [](DevicesStoreRestartClicks& t) { t.patch().replaceSink("spkB", "spkC"); },
                    {{"spkA", Fate::playsOn}, {"spkB", Fate::stops}, {"spkC", Fate::starts}}},
        RestartCase{"SceneWithOtherSpeakers", nullptr,
                    [](DevicesStoreRestartClicks& t) { t.patch().applyScene(t.otherSpeakers()); },
                    {{"spkA", Fate::playsOn}, {"spkB", Fate::stops}, {"spkC", Fate::starts}}},
        RestartCase{"ScenarioWithOtherSpeakers",
                    [](DevicesStoreRestartClicks& t) {
                        t.store->recordNewScenario("Jetzt", "desktopcomputer");
                        auto list = t.store->scenarios().scenarios();
                        list.push_back(Scenario{.name = "Anders",
                                                .icon = "house.fill",
                                                .configs = std::vector<PatchConfig>{t.otherSpeakers()}});
                        t.store->scenarios().setScenarios(list);
                    },
                    [](DevicesStoreRestartClicks& t) {
                        t.store->applyScenario(t.store->scenarios().scenario("Anders")->id);
                    },
                    {{"spkA", Fate::playsOn}, {"spkB", Fate::stops}, {"spkC", Fate::starts}}},
        RestartCase{"Stop", nullptr, [](DevicesStoreRestartClicks& t) { t.patch().stop(); },
                    {{"spkA", Fate::stops}, {"spkB", Fate::stops}}}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace fw
