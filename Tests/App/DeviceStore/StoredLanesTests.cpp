// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include "App/DeviceStore/ConfigTransfer.hpp"
#include "App/Support/DevicesStoreFixture.hpp"
#include "Foundation/UserDefaults.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;

/// What a patch plays where: its routes and the lane of each source and output.
struct Heard {
    std::vector<RouteConfig> routes;
    std::vector<std::optional<int>> lanes;

    explicit Heard(const GraphStore& patch) : routes(patch.routes()) {
        for (const auto& s : patch.sources()) lanes.push_back(s.laneIndex);
        for (const auto& s : patch.sinks()) lanes.push_back(s.laneIndex);
    }
    friend bool operator==(const Heard&, const Heard&) = default;
};

// What is heard stays as the user left it: a restart, a load or an import plays a patch as it was saved.
class StoredLanesTest : public test::DevicesStoreTest {
protected:
    StoredLanesTest() {
        addDevice(inputDevice("mic"));
        addDevice(outputDevice("phones"));
        hardware.setInputSignal("mic", SimulatedSignal::sine(1000, 0.5f));
    }

    /// A patch made as a user makes one: a microphone, a game and a music player, headphones, started once;
    /// then two more lanes. The store holds the default patch first.
    std::unique_ptr<DevicesStore> newPatchStartedOnce() {
        auto store = makeDevices();
        store->requestMicAndRefreshAll();
        store->addDevice();
        GraphStore& patch = *store->selected();
        patch.addSource("mic");
        patch.addAppSource("org.example.game", "Spiel");
        patch.addAppSource("org.example.music", "Musik");
        patch.addSink("phones");
        store->start(patch.id());
        // Its virtual device is published and found as the device lists settle.
        VirtualTime::advance(2s);
        patch.setSinkPairCount(patch.ownDeviceUID(), 3);
        EXPECT_EQ(patch.document().sink(patch.ownDeviceUID())->pairCount, 3);
        VirtualTime::advance(3s);
        return store;
    }

    static const GraphStore& newPatch(const DevicesStore& store) { return *store.devices().back(); }
};

TEST_F(StoredLanesTest, ANewPatchStartedOnceLoadsAgainAsItWasSaved) {
    auto store = newPatchStartedOnce();
    const Heard saved(newPatch(*store));
    ASSERT_TRUE(newPatch(*store).isRunning());
    // No card went into the lanes added: only the user puts one there.
    EXPECT_EQ(saved.lanes[1], std::nullopt);
    EXPECT_EQ(saved.lanes[2], std::nullopt);
    EXPECT_NEAR(level("phones", 0), kSineRMS, 2e-3f) << "the headphones play the microphone";
    lifecycle.willTerminate();
    const auto file = devicesFileText();
    store.reset();

    store = makeDevices();
    store->requestMicAndRefreshAll();
    VirtualTime::advance(3s);
    ASSERT_TRUE(newPatch(*store).isRunning());
    EXPECT_EQ(Heard(newPatch(*store)), saved);
    EXPECT_NEAR(level("phones", 0), kSineRMS, 2e-3f);
    EXPECT_EQ(devicesFileText(), file);
}

// A file whose cards have lanes but no columns (an older file, one copied from another machine): each
// card stands in its lane's column, and neither the load nor a later edit moves a lane or a route.
TEST_F(StoredLanesTest, CardsWithLanesAndNoColumnsKeepTheirLanes) {
    PatchConfig stored{.name = "Sendung",
                       .sources = {device("mic"), program("org.example.music"), program("org.example.game")},
                       .sinks = {device("phones")},
                       .routesMigrated = true,
                       .laneRoutesMigrated = true};
    const std::string own = "FW-" + stored.id.uuidString();
    stored.sinks.push_back(PatchEndpoint{.uid = own, .pairCount = 3});
    for (const auto& [index, lane] : {std::pair{0, 0}, {1, 2}, {2, 1}}) {
        stored.sources[index].laneIndex = lane;
        stored.routes.push_back(RouteConfig{.fromSource = stored.sources[index].uid, .toUID = own, .toPair = lane});
    }
    stored.sinks[0].laneIndex = 1;
    stored.routes.push_back(RouteConfig{.fromPair = 1, .toUID = "phones"});
    writeDevicesFile({stored});

    const auto store = makeDevices();
    store->requestMicAndRefreshAll();
    VirtualTime::advance(3s);
    GraphStore& patch = *store->devices().front();
    const Heard loaded(patch);
    EXPECT_EQ(loaded.routes, stored.routes);
    EXPECT_EQ(loaded.lanes, (std::vector<std::optional<int>>{0, 2, 1, 1, std::nullopt}));
    const auto cells = CardGrid::cells(patch.document(), patch.document().cardColumns());
    EXPECT_EQ(cells[1], (std::pair<std::string, CardGrid::Cell>{"source|org.example.music", {0, 2}}));
    EXPECT_EQ(cells[2], (std::pair<std::string, CardGrid::Cell>{"source|org.example.game", {0, 1}}));

    // A source added takes the next free column: the others stay where they are heard.
    patch.addAppSource("org.example.radio", "Radio");
    EXPECT_EQ(Heard(patch).lanes, (std::vector<std::optional<int>>{0, 2, 1, std::nullopt, 1, std::nullopt}));

    // An imported list alike.
    store->replaceAllDevices({stored});
    EXPECT_EQ(Heard(*store->devices().front()), loaded);
}

TEST_F(StoredLanesTest, AnExportedPatchIsImportedWithItsLanesAndRoutes) {
    auto store = newPatchStartedOnce();
    const Heard exported(newPatch(*store));
    const auto archive = ConfigTransfer::exportData(*store);
    store.reset();

    std::filesystem::remove(devicesFile());
    UserDefaults::standard().removeAll();
    store = makeDevices();
    ConfigTransfer::importData(archive, *store);
    VirtualTime::advance(3s);
    EXPECT_EQ(Heard(newPatch(*store)), exported);
}

}  // namespace
}  // namespace fw
