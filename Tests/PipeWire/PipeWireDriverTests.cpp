// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "App/DeviceStore/DriverInstall.hpp"
#include "App/DeviceStore/ShellRunner.hpp"
#include "CoreAudio/AudioServer.hpp"
#include "CoreAudio/PipeWire/PipeWireBackend.hpp"
#include "FerrowaveCore/Devices/AggregateDevice.hpp"
#include "FerrowaveCore/Devices/DriverProbe.hpp"
#include "Foundation/FileIO.hpp"
#include "Foundation/Json.hpp"
#include "Foundation/Paths.hpp"
#include "PipeWire/Listening.hpp"
#include "PipeWire/MonitorRecorder.hpp"
#include "PipeWire/PipeWirePatchTest.hpp"
#include "PipeWire/Player.hpp"
#include "PipeWire/ToneMeasure.hpp"
#include "Support/Logging/LogCapture.hpp"
#include "Support/TestEnvironment.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;
using State = DriverInstall::DriverState;
using test::kMicrophone;
using test::kMicrophoneFrequency;
using test::kMicrophoneLevel;
using test::kSpeakersB;

const UUID kP = *UUID::fromString("0A5C4F3E-1111-4000-8000-0000000000A1");
const UUID kQ = *UUID::fromString("0A5C4F3E-2222-4000-8000-0000000000A2");

/// The companion driver installed into the session's PipeWire configuration, as the program installs
/// it (no administrator asked), and removed again afterwards.
class PipeWireDriver : public test::PipeWirePatchTest {
protected:
    void SetUp() override {
        PipeWirePatchTest::SetUp();
        if (HasFatalFailure()) return;
        // The plug-in folder is the one of the back end now serving.
        install_.emplace(DriverInstall::Locations{AudioServer::plugInFolder() / DriverInstall::embeddedBundleName,
                                                  {Paths::resources()}},
                         runner);
        DriverInstall& install = *install_;
        if (install.currentState() != State::missing) ended([&](auto done) { install.remove(std::move(done)); });
        ASSERT_EQ(install.currentState(), State::missing);
        ASSERT_TRUE(ended([&](auto done) { install.install(*install.embeddedDriverURL(), std::move(done)); }).succeeded());
        ASSERT_TRUE(waitUntil([&] { return install.currentState() == State::running; }));
    }
    void TearDown() override {
        if (install_ && !AudioBackends::isSimulated()) ended([&](auto done) { install_->remove(std::move(done)); });
    }

    /// Starts a step of the installation and plays the main queue until its completion came.
    static PrivilegedResult ended(const std::function<void(DriverInstall::Completion)>& step) {
        std::optional<PrivilegedResult> result;
        step([&](PrivilegedResult r) { result = r; });
        waitUntil([&] { return result.has_value(); }, 30s);
        return result.value_or(PrivilegedResult{PrivilegedResult::Outcome::failed, -1});
    }

    static std::filesystem::path fragment() { return AudioServer::plugInFolder() / "ferrowave-driver.conf"; }

    static void storePatches(const std::vector<PatchConfig>& patches) {
        FileIO::writeAtomically(Paths::applicationSupport() / "devices.json", JsonCoding::encode(patches).dump());
    }

    /// What the daemon shows of our nodes now: their count, the nodes they read and play, the links they
    /// read and play on, and their ports.
    struct OurNodes {
        std::size_t count = 0;
        std::set<std::string> reads;
        std::set<std::string> plays;
        std::size_t readLinks = 0;
        std::size_t playLinks = 0;
        std::map<std::string, std::size_t> playLinksTo;
        std::size_t ports = 0;
    };
    static OurNodes ourNodes() {
        // pw-dump can print a broken document while objects come and go: read it again until it parses.
        nlohmann::json dump = nlohmann::json::array();
        for (int attempt = 0; attempt < 50; ++attempt) {
            auto read = nlohmann::json::parse(test::run("pw-dump"), nullptr, false);
            if (read.is_array()) {
                dump = std::move(read);
                break;
            }
        }
        std::map<std::uint32_t, std::string> names;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> links;
        std::vector<std::uint32_t> portNodes;
        for (const auto& object : dump) {
            const std::string type = object.value("type", "");
            const auto& info = object.contains("info") ? object["info"] : nlohmann::json::object();
            if (type == "PipeWire:Interface:Node" && info.contains("props"))
                names[object.value("id", 0u)] = info["props"].value("node.name", "");
            else if (type == "PipeWire:Interface:Link")
                links.emplace_back(info.value("output-node-id", 0u), info.value("input-node-id", 0u));
            else if (type == "PipeWire:Interface:Port" && info.contains("props"))
                portNodes.push_back(info["props"].value("node.id", 0u));
        }
        const auto ours = [&](std::uint32_t id) { return names[id].starts_with(AggregateDevice::uidPrefix); };
        OurNodes result;
        for (const auto& [id, name] : names) result.count += ours(id) ? 1 : 0;
        for (const std::uint32_t node : portNodes) result.ports += ours(node) ? 1 : 0;
        for (const auto& [from, to] : links) {
            if (ours(to)) {
                result.reads.insert(names[from]);
                ++result.readLinks;
            }
            if (ours(from)) {
                result.plays.insert(names[to]);
                ++result.playLinks;
                ++result.playLinksTo[names[to]];
            }
        }
        return result;
    }

    ShellRunner runner;
    std::optional<DriverInstall> install_;
};

TEST_F(PipeWireDriver, InstalledInTheUsersConfigurationItIsLoadedWithItsClockAndGoesWithItsRemoval) {
    EXPECT_EQ(DriverProbe::driverVersion(), "1.0.0");
    EXPECT_EQ(DriverProbe::config(), (PlistDictionary{{"devices", PlistArray{}}}));
    ASSERT_TRUE(waitUntil([] { return device(std::string(CompanionDriver::clockDeviceUID)).has_value(); }));
    const auto clock = device(std::string(CompanionDriver::clockDeviceUID));
    EXPECT_EQ(clock->name, "Ferrowave 16ch");
    EXPECT_EQ(clock->inputChannels, 16);
    EXPECT_EQ(clock->outputChannels, 16);
    EXPECT_TRUE(std::filesystem::exists(fragment()));

    ASSERT_TRUE(ended([&](auto done) { install_->remove(std::move(done)); }).succeeded());
    EXPECT_TRUE(waitUntil([] { return !device(std::string(CompanionDriver::clockDeviceUID)); }));
    EXPECT_EQ(install_->currentState(), State::missing);
    EXPECT_FALSE(DriverProbe::isDriverLoaded());
    EXPECT_FALSE(std::filesystem::exists(fragment()));
}

TEST_F(PipeWireDriver, AnInstalledDriverTheDaemonHasNotLoadedIsLoadedAtStartWithoutAClick) {
    // A daemon that did not read the fragment at its start (it was running when the driver came).
    const std::string clock(CompanionDriver::clockDeviceUID);
    test::run("pw-cli destroy " + nodeID(clock));
    ASSERT_TRUE(waitUntil([] { return !DriverProbe::isDriverLoaded(); }));
    EXPECT_EQ(install_->currentState(), State::installedNotLoaded);

    AudioBackends::install(PipeWireBackend::connect());
    EXPECT_TRUE(waitUntil([&] { return DriverProbe::isDriverLoaded() && device(clock).has_value(); }));
    EXPECT_EQ(DriverProbe::driverVersion(), "1.0.0");
    EXPECT_EQ(install_->currentState(), State::running);
    EXPECT_EQ(test::run("pw-cli ls Node | grep -c 'node.name = \"" + clock + "\"'"), "1\n") << "made twice";
}

// The daemon makes nothing of ours from the user's files: the devices are the program's while it runs
// and until the daemon restarts, so a program removed leaves none behind; its next start makes them
// again from the list it kept. The file an earlier version wrote, which had the daemon make them, is
// written anew at the start.
TEST_F(PipeWireDriver, WithoutTheProgramARestartedDaemonHasNoDeviceOfOursAndTheNextStartMakesThem) {
    storePatches({PatchConfig{.id = kP, .name = "Rundfunk"}});
    const std::string clock(CompanionDriver::clockDeviceUID), own = "FW-" + kP.uuidString();
    {
        auto devices = devicesStore();
        ASSERT_TRUE(waitUntil([&] { return device(own).has_value(); }, 10s));
    }
    const std::string earlier = "# ferrowave-driver-configuration: {\"devices\":[{\"name\":\"Rundfunk\",\"uid\":\"" + own +
                                "\"}]}\ncontext.objects = [\n  { factory = adapter args = { factory.name = "
                                "\"support.null-audio-sink\" node.name = \"" + own +
                                "\" media.class = \"Audio/Sink\" ferrowave.driver.device = \"true\" } }\n]\n";
    AudioBackends::install(nullptr);
    FileIO::writeAtomically(fragment(), earlier);
    AudioBackends::install(PipeWireBackend::connect());
    EXPECT_TRUE(waitUntil([] {
        const auto text = FileIO::readText(fragment());
        return text && text->find("context.objects") == std::string::npos && text->find("Rundfunk") != std::string::npos;
    }));

    AudioBackends::install(nullptr);
    ASSERT_TRUE(restartDaemon());
    EXPECT_EQ(nodeID(clock), "");
    EXPECT_EQ(nodeID(own), "");

    AudioBackends::install(PipeWireBackend::connect());
    EXPECT_TRUE(waitUntil([&] { return device(clock).has_value() && device(own).has_value(); }, 10s));
    EXPECT_EQ(device(own)->name, "Rundfunk");
}

TEST_F(PipeWireDriver, APatchsVirtualDeviceIsASinkProgramsPlayToThatFollowsThePatch) {
    const std::string ownP = "FW-" + kP.uuidString();
    PatchConfig p{.id = kP, .name = "Podcast"};
    PatchConfig q{.id = kQ, .name = "Stream", .sources = {endpoint(ownP)}, .sinks = {endpoint(kSpeakersB)}};
    storePatches({p, q});
    auto devices = devicesStore();
    ASSERT_TRUE(waitUntil([&] { return device(ownP).has_value(); }, 10s)) << "the driver did not publish " << ownP;
    EXPECT_EQ(device(ownP)->name, "Podcast");
    EXPECT_THAT(FileIO::readText(fragment()).value_or(""), HasSubstr(ownP));

    // What another program plays to it arrives through the patch that takes it, at its output.
    test::MonitorRecorder atB(kSpeakersB, 2);
    // The device store reads the new device into its patches' lists a moment after it appeared, and
    // settles the driver's list before it starts a patch on it.
    ASSERT_TRUE(waitUntil([&] { return devices->devices()[1]->inputDevice(ownP).has_value(); }, 10s));
    pump(2s);  // the driver list's settling, after which patches on changed devices restart
    devices->start(kQ);
    ASSERT_TRUE(waitUntil([&] { return devices->devices()[1]->isRunning(); }, 10s));
    test::Player player(test::testHome(), 1000, 0.5f, ownP);
    ASSERT_TRUE(waitUntil([&] { return atB.level(0, 4800) > 0.3f; }, 10s)) << "nothing played to " << ownP << " at B";
    pump(1s);
    EXPECT_NEAR(atB.level(0), 0.35355339f, test::levelTolerance(0.35355339f));
    EXPECT_GT(atB.toneShare(0, 1000), test::kCleanTone);

    devices->devices()[0]->setName("Podcast live");
    EXPECT_TRUE(waitUntil([&] { return device(ownP) && device(ownP)->name == "Podcast live"; }, 10s));
    EXPECT_THAT(test::run("pw-cli ls Node"), HasSubstr("node.description = \"Podcast live\""));

    devices->remove(kP);
    EXPECT_TRUE(waitUntil([&] { return !device(ownP).has_value(); }, 10s));
    EXPECT_THAT(FileIO::readText(fragment()).value_or(""), Not(HasSubstr(ownP)));
    devices->stopAll();
}

TEST_F(PipeWireDriver, APatchIsOneNodeLinkedOnlyToWhatItReadsAndPlaysNeverToTheClock) {
    // A patch that captures the microphone and another patch's device on the driver's clock, and plays
    // to a speaker and to its own device (its lanes): capture, engine and output run in one node of
    // ours, and nothing is played to the clock or to the device it reads.
    const std::string ownP = "FW-" + kP.uuidString();
    const std::string ownQ = "FW-" + kQ.uuidString();
    const std::string clock(CompanionDriver::clockDeviceUID);
    PatchConfig p{.id = kP, .name = "Podcast"};
    PatchConfig q{.id = kQ,
                  .name = "Stream",
                  .sources = {endpoint(kMicrophone), endpoint(ownP)},
                  .sinks = {endpoint(kSpeakersB)}};
    storePatches({p, q});
    auto devices = devicesStore();
    ASSERT_TRUE(waitUntil([&] { return device(ownP).has_value(); }, 10s))
        << "the driver did not publish " << ownP;
    ASSERT_TRUE(waitUntil([&] { return devices->devices()[1]->inputDevice(ownP).has_value(); }, 10s));
    pump(2s);  // the driver list's settling, after which patches on changed devices restart
    test::MonitorRecorder atB(kSpeakersB, 2);
    devices->start(kQ);
    ASSERT_TRUE(waitUntil([&] { return devices->devices()[1]->isRunning(); }, 10s));
    ASSERT_TRUE(waitUntil([&] { return atB.level(0, 4800) > 0.9f * kMicrophoneLevel; }, 10s));

    // A node the patch's start replaced stays a moment, linked only to what it played.
    const std::set<std::string> reads{kMicrophone, ownP};
    OurNodes nodes;
    EXPECT_TRUE(waitUntil(
        [&] {
            nodes = ourNodes();
            return nodes.count == 1 && nodes.reads == reads && nodes.plays.contains(kSpeakersB);
        },
        5s))
        << nodes.count << " nodes of ours; " << test::run("pw-link -lI");
    EXPECT_FALSE(nodes.plays.contains(clock));
    EXPECT_FALSE(nodes.plays.contains(ownP));
    // The speaker's two channels and, of the own device's sixteen, the pair its lanes use.
    EXPECT_EQ(nodes.plays, (std::set<std::string>{kSpeakersB, ownQ}));
    EXPECT_EQ(nodes.playLinks, 2u + 2u);
    // Only the channels it reads and plays have ports: every port costs the daemon memory, linked or not.
    EXPECT_EQ(nodes.ports, nodes.readLinks + nodes.playLinks);

    // Its sound stays exact on the one node.
    pump(1s);
    EXPECT_NEAR(atB.level(0), kMicrophoneLevel, test::levelTolerance(kMicrophoneLevel));
    EXPECT_GT(atB.toneShare(0, kMicrophoneFrequency), test::kCleanTone);
    devices->stopAll();
    EXPECT_TRUE(waitUntil([] { return ourNodes().count == 0; }, 5s));
}

TEST_F(PipeWireDriver, APatchPlaysOnlyThePairsItsDeviceUsesAndAPairAddedGetsItsPorts) {
    // The own device has sixteen channels; the patch plays, and keeps ports for, the pairs in use only.
    const std::string ownP = "FW-" + kP.uuidString();
    PatchEndpoint own = endpoint(ownP);
    own.pairCount = 1;
    storePatches({PatchConfig{.id = kP, .name = "Lanes", .sources = {endpoint(kMicrophone)}, .sinks = {own}}});
    auto devices = devicesStore();
    ASSERT_TRUE(waitUntil([&] { return device(ownP).has_value(); }, 10s)) << "the driver did not publish " << ownP;
    pump(2s);  // the driver list's settling, after which patches on changed devices restart
    test::MonitorRecorder atOwn(ownP, 16);
    GraphStore& patch = *devices->devices()[0];
    patch.ensureRoute(kMicrophone, std::nullopt, std::nullopt, ownP, 0);
    devices->start(kP);
    ASSERT_TRUE(waitUntil([&] { return patch.isRunning(); }, 10s));
    ASSERT_TRUE(waitUntil([&] { return atOwn.level(0, 4800) > 0.5f * kMicrophoneLevel; }, 10s));
    OurNodes nodes;
    EXPECT_TRUE(waitUntil(
        [&] {
            nodes = ourNodes();
            return nodes.count == 1 && nodes.playLinksTo[ownP] == 2;
        },
        5s))
        << nodes.count << " nodes of ours, " << nodes.playLinksTo[ownP] << " links to " << ownP;
    EXPECT_EQ(nodes.ports, nodes.readLinks + nodes.playLinks);

    // Three pairs, and the microphone to the third: the rebuild that follows gives the node their ports and
    // links, and the first pair is heard again on the new node.
    patch.setSinkPairCount(ownP, 3);
    patch.ensureRoute(kMicrophone, std::nullopt, std::nullopt, ownP, 2);
    EXPECT_TRUE(waitUntil(
        [&] {
            nodes = ourNodes();
            return nodes.count == 1 && nodes.playLinksTo[ownP] == 6;
        },
        10s))
        << nodes.count << " nodes of ours, " << nodes.playLinksTo[ownP] << " links to " << ownP << "; "
        << test::run("pw-link -lI");
    EXPECT_EQ(nodes.ports, nodes.readLinks + nodes.playLinks);
    pump(1s);
    EXPECT_NEAR(atOwn.level(0, 4800), kMicrophoneLevel, test::levelTolerance(kMicrophoneLevel));
    EXPECT_GT(atOwn.toneShare(0, kMicrophoneFrequency), test::kCleanTone);
    devices->stopAll();
}

TEST_F(PipeWireDriver, ARestartedDaemonBringsTheDriversDevicesBackAndThePatchesPlayOnThemAgain) {
    // A name the daemon's configuration would read as a list were it not quoted.
    const std::string name = "[Radio] \"Ö1\" { live }";
    PatchConfig r{.id = kP, .name = name, .sources = {endpoint(kMicrophone)}, .sinks = {endpoint(kSpeakersB)}};
    storePatches({r});
    auto devices = devicesStore();
    const std::string ownR = "FW-" + kP.uuidString();
    ASSERT_TRUE(waitUntil([&] { return device(ownR).has_value(); }, 10s));
    pump(2s);  // the driver list's settling, after which patches on changed devices restart
    devices->start(kP);
    ASSERT_TRUE(waitUntil([&] { return devices->devices()[0]->isRunning(); }, 10s));
    {
        test::MonitorRecorder atB(kSpeakersB, 2);
        ASSERT_TRUE(waitUntil([&] { return atB.level(0, 4800) > 0.5f * kMicrophoneLevel; }, 10s));
    }

    test::LogCapture log;
    const AudioObjectID ownID = device(ownR)->id;
    ASSERT_TRUE(restartDaemon());
    // The back end finds the daemon again and the driver's devices come back from its configuration: the
    // devices that waited for them, on which the patch plays on without being rebuilt.
    ASSERT_TRUE(waitUntil([&] { return device(ownR).has_value() && device(kSpeakersB).has_value(); }, 15s));
    EXPECT_EQ(device(ownR)->id, ownID);
    EXPECT_TRUE(device(std::string(CompanionDriver::clockDeviceUID)).has_value());
    EXPECT_EQ(device(ownR)->name, name);
    test::MonitorRecorder atB(kSpeakersB, 2);
    EXPECT_TRUE(waitUntil([&] { return atB.level(0, 4800) > 0.5f * kMicrophoneLevel; }, 15s))
        << "the patch did not play again after the daemon came back";
    // Settled, it plays the microphone whole and clean; on a loaded machine the daemon's first cycles
    // after its restart may still miss, so the half second measured is any within the next ten.
    const auto playsCleanly = [&] {
        return atB.frames() >= 24000 &&
               std::abs(atB.level(0) - kMicrophoneLevel) <= test::levelTolerance(kMicrophoneLevel) &&
               atB.toneShare(0, kMicrophoneFrequency) > test::kCleanTone;
    };
    EXPECT_TRUE(waitUntil(playsCleanly, 10s)) << "level " << atB.level(0) << ", tone share "
                                               << atB.toneShare(0, kMicrophoneFrequency);
    EXPECT_TRUE(devices->devices()[0]->isRunning());
    const auto messages = log.messages(FWLog::Category::graph);
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [&](const std::string& m) { return m.starts_with("rebuild[" + name + "] ←"); }),
              0)
        << ::testing::PrintToString(messages);
    devices->stopAll();
}

// Two patches that read each other's devices: what a program plays into the first would go round
// through both and grow. The patch started second leaves out the flow that closes the circle; the tone
// reaches the speaker soon (within 5 s even on a loaded machine), at its level, and stops with the
// program. Each node of ours takes what the daemon shares with it (buffers, its peers' activations)
// whole: the daemon is told of no descriptor that did not match.
TEST_F(PipeWireDriver, PatchesReadingEachOthersDevicesPlayAToneOnceAndNothingRingsOn) {
    const std::string ownP = "FW-" + kP.uuidString();
    const std::string ownQ = "FW-" + kQ.uuidString();
    PatchConfig p{.id = kP, .name = "Podcast", .sources = {endpoint(ownQ)}, .sinks = {endpoint(kSpeakersB)},
                  .routes = {{.fromSource = ownQ, .toUID = kSpeakersB}, {.fromSource = ownQ, .toUID = ownP}},
                  .routesMigrated = true};
    PatchConfig q{.id = kQ, .name = "Stream", .sources = {endpoint(ownP)},
                  .routes = {{.fromSource = ownP, .toUID = ownQ}}, .routesMigrated = true};
    storePatches({p, q});
    auto devices = devicesStore();
    ASSERT_TRUE(waitUntil([&] { return device(ownP).has_value() && device(ownQ).has_value(); }, 10s));
    ASSERT_TRUE(waitUntil([&] {
        return devices->devices()[0]->inputDevice(ownQ).has_value() && devices->devices()[1]->inputDevice(ownP).has_value();
    }, 10s));
    pump(2s);  // the driver list's settling, after which patches on changed devices restart
    test::LogCapture log;
    const test::DaemonLog daemon;
    devices->start(kQ);
    ASSERT_TRUE(waitUntil([&] { return devices->devices()[1]->isRunning(); }, 10s));
    devices->start(kP);
    ASSERT_TRUE(waitUntil([&] { return devices->devices()[0]->isRunning(); }, 10s));
    EXPECT_THAT(log.messages(FWLog::Category::graph),
                ::testing::Contains(HasSubstr("Routen von " + ownQ + " nach " + ownP + " verworfen")));

    test::MonitorRecorder atB(kSpeakersB, 1);
    // What the program plays, as it reaches the first patch's device: the circle's own delay is timed
    // from there, whatever the program takes to start.
    test::MonitorRecorder atP(ownP, 1);
    constexpr float kToneLevel = 0.5f / 1.41421356f;
    {
        test::Player player(test::testHome(), 1000, 0.5f, ownP);
        const auto sounds = [&](const test::MonitorRecorder& at) { return at.level(0, 4800) > 0.8f * kToneLevel; };
        ASSERT_TRUE(waitUntil([&] { return sounds(atP); }, 10s)) << "the program did not play";
        const auto played = std::chrono::steady_clock::now();
        ASSERT_TRUE(waitUntil([&] { return sounds(atB); }, 10s))
            << "not heard: " << ::testing::PrintToString(daemon.linesWith("invalid mem id"));
        const auto delay = std::chrono::steady_clock::now() - played;
        RecordProperty("heardAfterMs", std::chrono::duration_cast<std::chrono::milliseconds>(delay).count());
        EXPECT_LT(delay, 5s) << "heard " << std::chrono::duration_cast<std::chrono::milliseconds>(delay).count()
                             << " ms after the program played";
        pump(3s);
        const auto heard = atB.last(0, 3 * 48000);
        EXPECT_NEAR(atB.level(0), kToneLevel, test::levelTolerance(kToneLevel))
            << "not at its level; the longest gap of the last 3 s: " << test::longestGap(heard, 0.5f) / 48 << " ms";
        const float peak = std::transform_reduce(heard.begin(), heard.end(), 0.0f,
                                                 [](float a, float b) { return std::max(a, b); },
                                                 [](float x) { return std::fabs(x); });
        EXPECT_LT(peak, 0.55f) << "the tone grew";
    }
    EXPECT_TRUE(waitUntil([&] { return atB.level(0, 2400) < 1e-4f; }, 2s)) << "the tone rang on";
    EXPECT_THAT(daemon.linesWith("invalid mem id"), ::testing::IsEmpty());
    devices->stopAll();
}

// Two speakers of a patch unplugged and plugged in again, time after time, with the cycle free and at a
// long one: each time the patch is rebuilt with them and heard again on both soon after that rebuild
// (within 5 s, which a loaded two-core machine meets; bench/PipeWire times it), and plays on without a
// gap for the 3 s after. Its own device keeps it running while they are away, as on a desktop with the
// driver.
TEST_F(PipeWireDriver, SpeakersPluggedInAgainAreHeardOnBothSoonAfterTheRebuildEveryTime) {
    const std::string speakers[2] = {"ferrowave-test-plugged-a", "ferrowave-test-plugged-b"};
    const auto plug = [&] {
        for (const std::string& name : speakers)
            test::run("pw-cli create-node adapter '{ factory.name = support.null-audio-sink node.name = " + name +
                      " media.class = Audio/Sink audio.position = [ FL FR ] object.linger = true "
                      "session.suspend-timeout-seconds = 0 priority.session = 10 }'");
    };
    const auto present = [&] { return device(speakers[0]).has_value() && device(speakers[1]).has_value(); };
    const auto gone = [&] { return !device(speakers[0]).has_value() && !device(speakers[1]).has_value(); };
    plug();
    ASSERT_TRUE(waitUntil(present));
    storePatches({PatchConfig{.id = kP, .name = "Podcast", .sources = {endpoint(kMicrophone)},
                              .sinks = {endpoint(speakers[0]), endpoint(speakers[1])}}});
    auto devices = devicesStore();
    ASSERT_TRUE(waitUntil([&] { return device("FW-" + kP.uuidString()).has_value(); }, 10s));
    pump(2s);  // the driver list's settling, after which patches on changed devices restart
    devices->start(kP);
    const GraphStore& patch = *devices->devices()[0];
    ASSERT_TRUE(waitUntil([&] { return patch.isRunning(); }, 10s)) << patch.errorMessage().value_or("");
    const test::DaemonLog daemon;

    // Each rebuild is timed as the patch logs it: the sound is timed from the last one.
    const auto rebuilds = [](const test::LogCapture& log, std::string_view what) {
        const auto messages = log.messages(FWLog::Category::graph);
        return std::count_if(messages.begin(), messages.end(), [&](const std::string& message) {
            return message.starts_with("rebuild[Podcast]") && message.find(what) != std::string::npos;
        });
    };
    constexpr int kRounds = 20;
    const test::ForcedQuantum forced;
    for (const int quantum : {0, 4096}) {
        SCOPED_TRACE(quantum ? "at " + std::to_string(quantum) : std::string("free"));
        test::ForcedQuantum::force(quantum);
        std::vector<double> heardAfter;
        for (int round = 0; round < kRounds; ++round) {
            test::LogCapture log;
            for (const std::string& name : speakers) test::run("pw-cli destroy " + nodeID(name));
            ASSERT_TRUE(waitUntil(gone));
            ASSERT_TRUE(waitUntil([&] { return rebuilds(log, "läuft") > 0; }, 10s)) << "not rebuilt without them";
            log.clear();
            plug();
            ASSERT_TRUE(waitUntil(present));
            const test::MonitorRecorder atA(speakers[0], 1), atB(speakers[1], 1);
            const test::MonitorRecorder atMicrophone(kMicrophone, 1, /*isSink=*/false);
            long seen = 0;
            auto rebuilt = std::chrono::steady_clock::now();
            const bool heard = waitUntil([&] {
                if (const long now = rebuilds(log, " ← "); now != seen) {
                    seen = now;
                    rebuilt = std::chrono::steady_clock::now();
                }
                return seen > 0 && atA.level(0, 2400) > 0.5f * kMicrophoneLevel &&
                       atB.level(0, 2400) > 0.5f * kMicrophoneLevel;
            }, 10s);
            ASSERT_TRUE(heard) << "round " << round << ": " << (seen ? "" : "not rebuilt, ") << "levels "
                               << atA.level(0, 2400) << " and " << atB.level(0, 2400) << "; "
                               << ::testing::PrintToString(log.lines(FWLog::Category::graph));
            heardAfter.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - rebuilt).count());
            // Once back, it stays: no rebuild or gap of the path's own in the next 3 s.
            const test::Listening onA(atA, atMicrophone), onB(atB, atMicrophone);
            pump(3s);
            EXPECT_TRUE(onA.unbroken() && onB.unbroken() && rebuilds(log, " ← ") == seen)
                << "round " << round << ": A " << onA << "; B " << onB << "; "
                << ::testing::PrintToString(log.lines(FWLog::Category::graph));
        }
        std::string figures;
        for (const double seconds : heardAfter) figures += " " + std::to_string(std::lround(seconds * 1000));
        RecordProperty(quantum ? "heardAfterAt" + std::to_string(quantum) : std::string("heardAfterFree"), figures);
        EXPECT_LT(*std::max_element(heardAfter.begin(), heardAfter.end()), 5.0) << "ms after the rebuild:" << figures;
    }
    EXPECT_THAT(daemon.linesWith("invalid mem id"), ::testing::IsEmpty());
    devices->stopAll();
    pump(300ms);
    for (const std::string& name : speakers) test::run("pw-cli destroy " + nodeID(name));
    EXPECT_TRUE(waitUntil(gone));
}

}  // namespace
}  // namespace fw
