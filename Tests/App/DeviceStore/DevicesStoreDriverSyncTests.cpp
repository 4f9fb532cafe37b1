// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <algorithm>

#include "App/Support/DevicesStoreFixture.hpp"
#include "CoreAudio/HAL.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using Category = FWLog::Category;

// Starts the device store on simulated audio hardware and checks when it sends its patch list to
// the driver, when it leaves the driver alone and which running engines restart afterwards. A test
// usually stores patches or prepares the driver first, because the store already syncs while
// makeDevices() runs. It then edits the store and advances virtual time past the save delay, the
// restart delay or the retry interval. Results are read from the recorded hardware writes, the
// driverSync log and the simulated device list, so tests clear the writes or the log before the
// step they measure. A patch and its virtual device are tied by the uid "FW-" plus the patch id.
PlistDictionary driverEntry(const PatchConfig& config) {
    return {{"uid", "FW-" + config.id.uuidString()}, {"name", config.name}};
}

class DevicesStoreDriverSync : public test::DevicesStoreTest {
protected:
    /// The device lists the program wrote to the driver since the writes were last cleared, by names.
    std::vector<std::vector<std::string>> driverWrites() const {
        std::vector<std::vector<std::string>> result;
        for (const auto& write : hardware.writes()) {
            if (write.address.selector != DriverProbe::configSelector) continue;
            // A write to the selector that holds no property list still adds an empty list to the
            // result, so it counts as a write. One that does hold a property list must have a
            // "devices" array, as both lookups are dereferenced unchecked.
            const auto* value = std::get_if<PlistValue>(&write.value);
            std::vector<std::string> names;
            if (value)
                for (const auto& entry : *value->find("devices")->array())
                    names.push_back(entry.find("name")->string().value_or("?"));
            result.push_back(std::move(names));
        }
        return result;
    }

    /// The names of the driver's virtual devices present on the simulated system.
    static std::vector<std::string> virtualDevices() {
        std::vector<std::string> result;
        for (const auto& device : AudioDeviceLister::allDevices())
            if (device.uid.starts_with("FW-")) result.push_back(device.name);
        return result;
    }
};

TEST_F(DevicesStoreDriverSync, AStoredSetupLoadsStartsItsRunningPatchSavesABurstOnceAndIsPublished) {
    addDevice(inputDevice("mic"));
    addDevice(outputDevice("spk"));
    hardware.setInputSignal("mic", SimulatedSignal::sine(1000, 0.5f));
    PatchConfig live{.name = "Live", .sources = {device("mic")}, .sinks = {device("spk")}, .running = true};
    writeDevicesFile({named("Chat"), live, named("Musik")});

    const auto store = makeDevices();
    EXPECT_THAT(driverNames(), ElementsAre("Chat", "Live", "Musik"));
    EXPECT_THAT(virtualDevices(), ::testing::UnorderedElementsAre("Chat", "Live", "Musik"));
    // The stored running flag alone starts no engine during construction; patches resume only
    // after requestMicAndRefreshAll().
    EXPECT_EQ(store->runningCount(), 0);
    store->requestMicAndRefreshAll();
    // The resumption at 0.4 s, and the restart 1.5 s after the launch's write made the own device appear.
    VirtualTime::advance(2s);
    EXPECT_THAT(log.messages(Category::driverSync),
                ElementsAre("ncfg geschrieben — 3 Geräte: Chat, Live, Musik",
                            "Engine-Neustart nach ncfg-Diff: Live"));
    EXPECT_EQ(store->runningCount(), 1);
    EXPECT_TRUE(store->devices()[1]->isRunning());
    EXPECT_GT(level("spk", 0), 0.3f);

    hardware.clearWrites();
    // Ten renames 30 ms apart keep pushing the save back, since no gap reaches the half-second
    // pause that triggers it.
    for (int i = 0; i < 10; ++i) {
        store->devices()[0]->setName("Chat " + std::to_string(i));
        VirtualTime::advance(30ms);
    }
    // The loop already waited 30 ms after the last rename, so this makes exactly 500 ms of quiet.
    // The burst then yields a single write that carries only the final name, "Chat 9".
    VirtualTime::advance(470ms);
    EXPECT_THAT(driverWrites(), ElementsAre(ElementsAre("Chat 9", "Live", "Musik")));
    EXPECT_THAT(names(storedPatches()), ElementsAre("Chat 9", "Live", "Musik"));
    EXPECT_THAT(virtualDevices(), ::testing::UnorderedElementsAre("Chat 9", "Live", "Musik"));
}

TEST_F(DevicesStoreDriverSync, ADriverHoldingTheWantedListAtLaunchIsNotWritten) {
    const std::vector<PatchConfig> stored{named("A"), named("B")};
    writeDevicesFile(stored);
    // The driver is given the same uids and names in the same order as the stored patches, so the
    // launch comparison finds no difference.
    hardware.installDriver(
        "1.0.0",
        PlistValue(PlistDictionary{{"devices", PlistArray{driverEntry(stored[0]), driverEntry(stored[1])}}}));
    hardware.clearWrites();
    log.clear();
    const auto store = makeDevices();
    EXPECT_THAT(driverWrites(), IsEmpty());
    EXPECT_THAT(log.lines(Category::driverSync),
                ElementsAre("info ncfg unverändert (2 Geräte) — kein Write, kein Engine-Neustart"));
    // The list found in the driver counts as synced although nothing was written, so later saves
    // have something to compare with.
    EXPECT_EQ(store->lastDriverSync(), store->wantedDriverDevices());

    // A save with nothing new for the driver touches it no more.
    log.clear();
    // The colour is saved with the patch but is not part of a driver entry, so the sync ends
    // without a write and without a log line.
    store->devices()[0]->setColorKey("red");
    VirtualTime::advance(500ms);
    EXPECT_THAT(driverWrites(), IsEmpty());
    EXPECT_THAT(log.lines(Category::driverSync), IsEmpty());
}

TEST_F(DevicesStoreDriverSync, OnlyDevicesThatCameOrWentRestartTheRunningPatchesThatUseThem) {
    addDevice(inputDevice("mic"));
    addDevice(outputDevice("spk"));
    PatchConfig a = named("A"), b = named("B"), c = named("C");
    // A plays into B's virtual device; C runs on the hardware alone.
    a.sources = {device("mic")};
    // The sink is named by the uid that B's virtual device gets, so A depends on B staying
    // published.
    a.sinks = {device("FW-" + b.id.uuidString())};
    c.sources = {device("mic")};
    c.sinks = {device("spk")};
    a.running = c.running = true;
    writeDevicesFile({a, b, c});
    const auto store = makeDevices();
    store->requestMicAndRefreshAll();
    VirtualTime::advance(2s);
    ASSERT_TRUE(store->devices()[0]->isRunning());
    ASSERT_TRUE(store->devices()[2]->isRunning());

    // The steps build on each other: the rename to "C2" and the new order carry over into the
    // later expected lists. Rename and reorder keep the same set of uids, so they write but
    // restart nothing. Removing B takes away A's sink, so only A restarts, while C2 on its
    // hardware devices runs on.
    const struct {
        const char* change;
        std::function<void()> make;
        std::vector<std::string> written;
        std::vector<std::string> restarted;
    } steps[] = {
        {"rename", [&] { store->devices()[2]->setName("C2"); }, {"A", "B", "C2"}, {}},
        {"reorder", [&] { store->moveDevice(c.id, a.id); }, {"C2", "A", "B"}, {}},
        {"remove B", [&] { store->remove(b.id); }, {"C2", "A"}, {"A"}},
    };
    for (const auto& step : steps) {
        hardware.clearWrites();
        log.clear();
        step.make();
        VirtualTime::advance(500ms);
        // One inner list means exactly one write per change, sent once the 500 ms save delay has
        // passed.
        EXPECT_THAT(driverWrites(), ElementsAre(step.written)) << step.change;
        // The restart follows the write by 1.5 s, so the restarts can be read only after this
        // further wait.
        VirtualTime::advance(1500ms);
        std::vector<std::string> restarted;
        // 32 is the length of the log prefix, which leaves just the patch names.
        for (const auto& line : log.messages(Category::driverSync))
            if (line.starts_with("Engine-Neustart nach ncfg-Diff: ")) restarted.push_back(line.substr(32));
        EXPECT_EQ(restarted, step.restarted) << step.change;
        EXPECT_EQ(rebuildReasons("A").size(), step.restarted.size()) << step.change;
        EXPECT_THAT(rebuildReasons("C2"), IsEmpty()) << step.change;
    }
    EXPECT_THAT(rebuildReasons("A"), ElementsAre("ncfg-Diff-Restart"));
}

// The driver gets at most the first seven patches in store order; an eighth stays in the store
// without a virtual device.
TEST_F(DevicesStoreDriverSync, AnEighthPatchIsNotPublished) {
    std::vector<PatchConfig> seven;
    for (const char* name : {"1", "2", "3", "4", "5", "6", "7"}) seven.push_back(named(name));
    writeDevicesFile(seven);
    const auto store = makeDevices();
    hardware.clearWrites();
    // The new patch lands at index 7, behind the published ones, so the wanted list is the same as
    // before and nothing is written.
    store->addDevice();
    VirtualTime::advance(2s);
    EXPECT_THAT(driverWrites(), IsEmpty());
    EXPECT_EQ(virtualDevices().size(), 7u);
    EXPECT_EQ(store->wantedDriverDevices().size(), 7u);

    // Moving it among the first seven publishes it in place of the one it pushes out.
    store->moveDevice(store->devices()[7]->id(), store->devices()[0]->id());
    VirtualTime::advance(500ms);
    EXPECT_THAT(driverWrites(), ElementsAre(ElementsAre("Virtuelles Gerät 8", "1", "2", "3", "4", "5", "6")));
}

// A driver that refuses the list is a fault: five warnings 2 s apart, then the error. A driver that is
// not there is expected: the same retries, quiet, then one info line, not repeated by later saves.
TEST_F(DevicesStoreDriverSync, AWriteThatFailsIsRetriedFiveTimesTwoSecondsApart) {
    const auto retry = [](const char* level, const char* loaded, int n) {
        return std::string(level) + " ncfg-Write fehlgeschlagen (Treiber geladen: " + loaded + ") — Retry " +
               std::to_string(n) + "/5";
    };
    const std::string fault =
        "error ncfg-Sync endgültig gescheitert — Treiber-Geräte laufen auf altem Storage-Stand (UID-Drift "
        "möglich)";
    const std::string absent = "info Treiber nicht geladen — die Patches laufen ohne virtuelle Geräte, bis er da ist";
    for (const bool loaded : {false, true}) {
        SCOPED_TRACE(loaded ? "refused by the driver" : "no driver");
        hardware.reset();
        hardware.installDriver();
        // Only writing the list fails here. The driver itself stays loaded, which is what
        // separates a refusal from a missing driver in the log.
        if (loaded)
            hardware.injectFault(DriverProbe::plugInObjectID(), {DriverProbe::configSelector},
                                 PropertyFault{.writeStatus = HALStatus::unspecified});
        else
            hardware.removeDriver();
        log.clear();
        const auto store = makeDevices();
        const char* level = loaded ? "warn" : "debug";
        const char* flag = loaded ? "true" : "false";
        // The first attempt runs during construction, so its failure is logged before any virtual
        // time has passed.
        EXPECT_THAT(log.lines(Category::driverSync), ElementsAre(retry(level, flag, 1)));
        VirtualTime::advance(1999ms);
        EXPECT_EQ(log.lines(Category::driverSync).size(), 1u);
        // This brings the clock to exactly 10 s. Failures at 0, 2, 4, 6 and 8 s announce retries 1
        // to 5, and the failure of the fifth retry at 10 s logs the closing line instead.
        VirtualTime::advance(8001ms);
        EXPECT_THAT(log.lines(Category::driverSync),
                    ElementsAre(retry(level, flag, 1), retry(level, flag, 2), retry(level, flag, 3),
                                retry(level, flag, 4), retry(level, flag, 5), loaded ? fault : absent));
        // A failed write is not recorded as synced, so the next save still sees a difference and
        // tries again.
        EXPECT_THAT(store->lastDriverSync(), IsEmpty());
        VirtualTime::advance(10s);
        // Six lines still, after 10 s more: the round has ended and does not restart by itself.
        EXPECT_EQ(log.lines(Category::driverSync).size(), 6u);

        // A later save goes through the same round; only a refusing driver is reported again.
        log.clear();
        store->devices()[0]->setName("renamed");
        // 14 s covers the 0.5 s save delay plus a full 10 s round of retries, so a second closing
        // line would have appeared by now.
        VirtualTime::advance(14s);
        const auto lines = log.lines(Category::driverSync);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), fault), loaded ? 1 : 0);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), absent), 0);
    }
}

TEST_F(DevicesStoreDriverSync, ARetryWritesThePatchesAsTheyAreWhenTheDriverComesBack) {
    hardware.removeDriver();
    writeDevicesFile({named("A")});
    const auto store = makeDevices();
    VirtualTime::advance(1s);
    // Renamed at 1 s, between the failed launch attempt and its retry at 2 s. The save falls due
    // at 1.5 s, and whichever sync writes must send "A2", not the list that failed at launch.
    store->devices()[0]->setName("A2");
    hardware.installDriver();
    log.clear();
    // The retry at 2 s finds the driver; the save's own sync at 1.5 s already wrote.
    VirtualTime::advance(12s);
    EXPECT_THAT(driverNames(), ElementsAre("A2"));
    // A single line shows that the list is written once: the retry still pending from the launch
    // adds neither a second write nor a warning.
    EXPECT_THAT(log.lines(Category::driverSync), ElementsAre("info ncfg geschrieben — 1 Geräte: A2"));
}

TEST_F(DevicesStoreDriverSync, ADriverInstalledAfterTheRetriesGaveUpGetsThePatchesAtTheNextRefresh) {
    hardware.removeDriver();
    writeDevicesFile({named("A")});
    const auto store = makeDevices();
    // Outlasts the 10 s retry round, so no retry is left that could pick up the driver later.
    VirtualTime::advance(12s);
    ASSERT_THAT(store->lastDriverSync(), IsEmpty());
    // Without a loaded driver a refresh does not start another round of retries.
    log.clear();
    store->requestMicAndRefreshAll();
    VirtualTime::advance(12s);
    EXPECT_THAT(log.lines(Category::driverSync), IsEmpty());

    hardware.installDriver();
    // No patch was edited since the launch, so it is this refresh, not a save, that sends the
    // list.
    store->requestMicAndRefreshAll();
    VirtualTime::advance(2s);
    EXPECT_THAT(driverNames(), ElementsAre("A"));
    EXPECT_THAT(virtualDevices(), ElementsAre("A"));
}

TEST_F(DevicesStoreDriverSync, AMalformedDriverListIsReplaced) {
    // Three broken shapes: "devices" is not an array, an entry in it is not a dictionary, and the
    // "devices" key is absent.
    const std::vector<PlistValue> malformed{
        PlistValue(PlistDictionary{{"devices", PlistValue("none")}}),
        PlistValue(PlistDictionary{{"devices", PlistArray{PlistValue("FW-x")}}}),
        PlistValue(PlistDictionary{}),
    };
    for (const auto& config : malformed) {
        // Resets the simulated system for each shape, so a list written in one pass cannot satisfy
        // the next.
        hardware.reset();
        hardware.installDriver("1.0.0", config);
        writeDevicesFile({named("A")});
        hardware.clearWrites();
        const auto store = makeDevices();
        // Checked without advancing time: the launch sync itself treats an unusable list as
        // different from the wanted one and overwrites it.
        EXPECT_THAT(driverWrites(), ElementsAre(ElementsAre("A")));
        EXPECT_THAT(driverNames(), ElementsAre("A"));
    }
}

}  // namespace
}  // namespace fw
