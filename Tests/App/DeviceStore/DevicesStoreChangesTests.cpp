// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>


#include "App/DeviceStore/AudioDeviceLandscape.hpp"
#include "App/Support/DevicesStoreFixture.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;
using Category = FWLog::Category;
using Device = AudioDeviceLandscape::Device;

// Checks which patches rebuild, and when, after audio devices, the default output or running
// programs change. A plain comparison of two device lists comes first; the other tests share a
// fixture that starts a store with three saved patches on simulated hardware. They change the
// hardware, advance virtual time up to or past the store's delay, and read the log, the speaker
// level or the patches' state. Most clear the log after setup, so that the lines found belong to
// the change under test.
constexpr const char* kChangeSeen = "info Gerätewechsel im Audiosystem erkannt — Gerätelisten werden neu gelesen";
// Both texts are matched whole, level word included, so rewording a log line breaks these tests.
constexpr const char* kOnlyOwnAggregates =
    "debug Geräteereignis des Audiosystems ignoriert — nur private Ferrowave-Aggregate geändert";

TEST(AudioDeviceLandscape, ChangedUIDsAreThoseOnOneSideOnlyOrWhoseDevicesDiffer) {
    const Device mic{10, "mic", 1, 0}, spk{11, "spk", 0, 2};
    struct Case {
        const char* what;
        std::vector<Device> before, after;
        std::set<std::string> changed;
    };
    // Devices are named by UID but compared whole: mic going from object id 10 to 12 counts as
    // changed. A second device 13 with the same UID reports mic just once, as the result is a set.
    const Case cases[] = {
        {"nothing", {mic, spk}, {mic, spk}, {}},
        {"plugged in", {spk}, {mic, spk}, {"mic"}},
        {"unplugged", {mic, spk}, {spk}, {"mic"}},
        {"channel count", {mic, spk}, {mic, {11, "spk", 0, 8}}, {"spk"}},
        {"new object id", {mic}, {{12, "mic", 1, 0}}, {"mic"}},
        {"second device with the uid", {mic}, {mic, {13, "mic", 1, 0}}, {"mic"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AudioDeviceLandscape{c.before}.changedUIDs(AudioDeviceLandscape{c.after}), c.changed) << c.what;
}

// Three patches: A (running) from two microphones to the speaker, B (running) from the second
// microphone to the speaker, C (stopped) from the first microphone.
class DevicesStoreChanges : public test::DevicesStoreTest {
protected:
    // The devices and the patch file must be in place before the store is made. The refresh then
    // starts the patches saved as running, and two virtual seconds let that settle before a test
    // begins.
    DevicesStoreChanges() {
        addDevice(microphone());
        addDevice(inputDevice("mic2"));
        addDevice(outputDevice("spk"));
        addDevice(outputDevice("spk2"));
        hardware.setDefaultOutputDevice("spk");
        // Only mic1 is given a signal, so the level at spk shows whether A hears it: amplitude 0.5
        // gives an RMS of about 0.354.
        hardware.setInputSignal("mic1", SimulatedSignal::sine(1000, 0.5f));

        PatchConfig a{.name = "A", .sources = {device("mic1"), device("mic2")}, .sinks = {device("spk")}};
        PatchConfig b{.name = "B", .sources = {device("mic2")}, .sinks = {device("spk")}};
        PatchConfig c{.name = "C", .sources = {device("mic1")}, .sinks = {device("spk")}};
        a.running = b.running = true;
        writeDevicesFile({a, b, c});
        store = makeDevices();
        store->requestMicAndRefreshAll();
        VirtualTime::advance(2s);
    }

    static SimulatedDeviceSpec microphone(double rate = 48000) {
        auto mic = inputDevice("mic1");
        mic.sampleRate = rate;
        return mic;
    }

    // The index follows the order in the saved file: 0 is A, 1 is B, 2 is C.
    GraphStore& patch(std::size_t index) const { return *store->devices()[index]; }

    std::vector<std::string> hwLines() const { return log.lines(Category::hw); }

    // A member of the derived fixture, so it is destroyed before the members of the base class.
    std::unique_ptr<DevicesStore> store;
};

TEST_F(DevicesStoreChanges, OwnAggregatesComingAndGoingReachNoPatch) {
    // Starting A and B made and dropped private aggregates.
    EXPECT_THAT(hwLines(), Contains(kOnlyOwnAggregates));
    EXPECT_THAT(hwLines(), Not(Contains(kChangeSeen)));
    ASSERT_TRUE(patch(0).isRunning());
    ASSERT_TRUE(patch(1).isRunning());
    EXPECT_FALSE(patch(2).isRunning());
}

TEST_F(DevicesStoreChanges, UnpluggingAUsedMicrophoneRebuildsOnlyThePatchesThatUseItAndPluggingItBackBringsItBack) {
    EXPECT_NEAR(level("spk", 0), kSineRMS, 0.05f);
    log.clear();
    hardware.removeDevice("mic1");
    // 700 ms falls short of the 0.75 s wait and the next 100 ms cross it, which pins the delay
    // between the two.
    VirtualTime::advance(700ms);
    EXPECT_THAT(hwLines(), IsEmpty());  // 0.75 s after the event
    VirtualTime::advance(100ms);
    // C gets no skip line because it is stopped, and A gets none because it does rebuild.
    EXPECT_THAT(hwLines(), ElementsAre(kChangeSeen, "debug rebuild[B] übersprungen — Patch nutzt keines der geänderten "
                                                    "Geräte"));
    EXPECT_THAT(rebuildReasons("A"), ElementsAre("Gerätewechsel im Audiosystem"));
    EXPECT_THAT(rebuildReasons("B"), IsEmpty());
    EXPECT_THAT(rebuildReasons("C"), IsEmpty());
    EXPECT_TRUE(patch(0).isRunning());
    EXPECT_FALSE(patch(0).inputDevice("mic1"));  // every patch re-read its lists
    EXPECT_FALSE(patch(2).inputDevice("mic1"));
    VirtualTime::advance(300ms);
    // mic2 has no signal, so without mic1 the speaker falls silent even though A still runs.
    EXPECT_LT(level("spk", 0), 1e-4f);

    // Back, now at 44.1 kHz: A hears it again and says the rates differ.
    log.clear();
    addDevice(microphone(44100));
    hardware.setInputSignal("mic1", SimulatedSignal::sine(1000, 0.5f));
    VirtualTime::advance(1500ms);
    EXPECT_THAT(rebuildReasons("A"), ElementsAre("Gerätewechsel im Audiosystem"));
    EXPECT_THAT(rebuildReasons("B"), IsEmpty());
    EXPECT_GT(level("spk", 0), 0.2f);
    EXPECT_EQ(patch(0).warning(), "Sample-Raten ungleich — mic1: 44100 Hz vs. spk: 48000 Hz. Kann Stille/Knacken geben.");
    EXPECT_EQ(patch(1).warning(), std::nullopt);
}

TEST_F(DevicesStoreChanges, ABurstOfEventsIsOneReactionAndAnUnusedDeviceRebuildsNobody) {
    log.clear();
    for (int i = 0; i < 5; ++i) {
        const std::string uid = "usb" + std::to_string(i);
        addDevice(inputDevice(uid));
        VirtualTime::advance(100ms);
    }
    // The last device came at 400 ms and this takes the clock to 1100 ms, short of 400 + 750 =
    // 1150. A wait counted from the first event would have ended at 750 ms, so an empty log shows
    // that later events restart it.
    VirtualTime::advance(600ms);
    ASSERT_THAT(hwLines(), IsEmpty());
    const int readsBefore = hardware.counters().deviceListReads;
    VirtualTime::advance(400ms);
    // One enumeration, reading the list's size and then the list: it tells what changed and gives all
    // three patches their lists (one of their own each would make it eight reads).
    EXPECT_EQ(hardware.counters().deviceListReads - readsBefore, 2);
    EXPECT_THAT(hwLines(),
                ElementsAre(kChangeSeen,
                            "debug rebuild[A] übersprungen — Patch nutzt keines der geänderten Geräte",
                            "debug rebuild[B] übersprungen — Patch nutzt keines der geänderten Geräte"));
    EXPECT_THAT(rebuildReasons("A"), IsEmpty());
    EXPECT_THAT(rebuildReasons("B"), IsEmpty());
    // usb4 came last, so finding it shows that the lists were read after the whole burst, for the
    // stopped patch too.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(patch(i).inputDevice("usb4")) << patch(i).name();
}

// No patch names spk2, yet both running ones rebuild: a new default output is not filtered by use
// as a device change is.
TEST_F(DevicesStoreChanges, ADefaultOutputChangeRebuildsEveryRunningPatch) {
    log.clear();
    hardware.setDefaultOutputDevice("spk2");
    VirtualTime::advance(1s);
    EXPECT_THAT(rebuildReasons("A"), ElementsAre("Gerätewechsel im Audiosystem"));
    EXPECT_THAT(rebuildReasons("B"), ElementsAre("Gerätewechsel im Audiosystem"));
    EXPECT_THAT(rebuildReasons("C"), IsEmpty());
}

TEST_F(DevicesStoreChanges, AnEchoReferenceOutputThatGoesRebuildsThePatchThatListensToIt) {
    patch(1).setEchoCancel("mic2", true);
    // This reference is B's only tie to spk2, which is neither its source nor its sink.
    patch(1).setEchoOutput("mic2", std::string("spk2"));
    // Lets the echo settings take effect first, so that a rebuild of their own is not mistaken for
    // one caused by the removal.
    VirtualTime::advance(500ms);
    log.clear();
    hardware.removeDevice("spk2");
    VirtualTime::advance(1s);
    EXPECT_THAT(rebuildReasons("B"), ElementsAre("Gerätewechsel im Audiosystem"));
    EXPECT_THAT(rebuildReasons("A"), IsEmpty());
}

TEST_F(DevicesStoreChanges, AProgramLaunchedReachesTheRunningPatchesThatTapIt) {
    patch(1).addAppSource("org.example.player", "Player");
    VirtualTime::advance(1s);
    SimulatedProcessSpec player;
    player.pid = 200;
    player.bundleID = "org.example.player";
    player.applicationBundleID = player.bundleID;
    player.signal = SimulatedSignal::sine(500, 0.5f);
    player.playing = true;
    log.clear();
    hardware.startProcess(player);
    // The patch's waiting tap takes the program at once; its reaction, the store's 0.5 s and then the
    // patch's 1 s later, puts a tap over the new process in place without a rebuild.
    const auto swapped = [&] { return log.messages(Category::graph); };
    // 0.5 s and 1 s add up to 1.5 s: 1400 ms stay below that, and the next 200 ms pass it.
    VirtualTime::advance(1400ms);
    EXPECT_THAT(swapped(), Not(Contains(StartsWith("tap-swap[B] org.example.player"))));
    VirtualTime::advance(200ms);
    EXPECT_THAT(swapped(), Contains(StartsWith("tap-swap[B] org.example.player")));
    EXPECT_THAT(rebuildReasons("B"), IsEmpty());
    EXPECT_THAT(patch(1).activeTapBundleIDs(), ElementsAre("org.example.player"));
    // Every patch, running or not, offers the program and knows it runs.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(patch(i).hardware().runningAppBundleIDs().contains("org.example.player")) << patch(i).name();
        EXPECT_THAT(patch(i).hardware().availableProcesses(),
                    Contains(Field(&AudioProcessInfo::bundleID, std::optional<std::string>("org.example.player"))))
            << patch(i).name();
    }
}

TEST_F(DevicesStoreChanges, SavedRunningPatchesResumeOnceAndLaterPassesOnlyRefresh) {
    EXPECT_THAT(rebuildReasons("A").front(), "Start");
    log.clear();
    // The same call that started A and B in the constructor; now that they run, it must not start
    // them again.
    store->requestMicAndRefreshAll();
    VirtualTime::advance(1s);
    EXPECT_THAT(rebuildReasons("A"), IsEmpty());
    EXPECT_THAT(rebuildReasons("C"), IsEmpty());
}

}  // namespace
}  // namespace fw
