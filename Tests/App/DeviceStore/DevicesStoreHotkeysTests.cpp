// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include "App/Hotkeys/GlobalHotkeys.hpp"
#include "App/Hotkeys/HotkeyDefaults.hpp"
#include "App/Support/DevicesStoreFixture.hpp"
#include "Foundation/VirtualTime.hpp"
#include "Support/FakeHotkeys.hpp"

namespace fw {
namespace {

using Action = HotkeyAction;

/// Patches "A", "B" and "C", each with one microphone; B's is muted.
class DevicesStoreHotkeys : public test::DevicesStoreTest {
protected:
    std::unique_ptr<DevicesStore> loadABC() {
        PatchEndpoint muted = device("micB");
        muted.muted = true;
        writeDevicesFile({PatchConfig{.name = "A", .sources = {device("micA")}},
                          PatchConfig{.name = "B", .sources = {muted}},
                          PatchConfig{.name = "C", .sources = {device("micC")}}});
        return makeDevices();
    }
    static std::vector<bool> mutes(const DevicesStore& store) {
        std::vector<bool> result;
        for (const auto& patch : store.devices()) result.push_back(patch->sources().front().muted);
        return result;
    }
};

TEST_F(DevicesStoreHotkeys, ActionsTakeTheUsersBindingAndTheSelectedPatch) {
    const auto store = loadABC();
    GraphStore& b = *store->devices()[1];
    GraphStore& c = *store->devices()[2];

    // Stored: master up on C in steps of 10. Master mute keeps its default, the active patch.
    HotkeyBinding up = defaultBinding(Action::masterUp);
    up.target = HotkeyTarget::device(c.id());
    up.stepPercent = 10;
    HotkeyDefaults::saveBindings({{Action::masterUp, up}});
    store->perform(Action::masterUp, true);
    EXPECT_FLOAT_EQ(c.outputGain(), 1.1f);
    EXPECT_FLOAT_EQ(store->devices()[0]->outputGain(), 1.0f);

    store->setSelectedID(b.id());
    EXPECT_EQ(store->activeDevice(), &b);
    store->perform(Action::masterMute, true);
    EXPECT_TRUE(b.outputMuted());

    // Push-to-talk on all microphones, with its patch removed while the key is down.
    store->perform(Action::pushToTalk, true);
    EXPECT_THAT(mutes(*store), ::testing::ElementsAre(false, false, false));
    store->devices()[0]->setSourceMuted("micA", true);
    store->remove(c.id());
    store->perform(Action::pushToTalk, false);
    EXPECT_THAT(mutes(*store), ::testing::ElementsAre(false, true));

    EXPECT_FALSE(store->hardwareSourcesMuted());
    store->toggleHardwareMute();
    EXPECT_TRUE(store->hardwareSourcesMuted());
    const HotkeyCard card = HotkeyCard::source(b.id(), "micB");
    EXPECT_TRUE(store->cardExists(card));
    store->performCard(card);
    EXPECT_THAT(mutes(*store), ::testing::ElementsAre(true, false));
}

// The registry wired in by the store's construction: its keys reach the store, which takes the
// registry's bindings, and nothing reaches a store that is gone.
TEST_F(DevicesStoreHotkeys, TheRegistrysKeysReachTheStoreWithTheRegistrysBindings) {
    test::FakeHotkeys desktop;
    GlobalHotkeys registry(desktop);
    PatchEndpoint muted = device("micB");
    muted.muted = true;
    writeDevicesFile({PatchConfig{.name = "A", .sources = {device("micA")}}, PatchConfig{.name = "B", .sources = {muted}}});
    auto store = std::make_unique<DevicesStore>(
        DevicesStoreServices{services(), ducking, registry, ControlServers::none(), hardwareDSP, lifecycle});
    EXPECT_EQ(desktop.registered.size(), 7u) << "registered at construction";

    registry.setTarget(HotkeyTarget::source(store->devices()[0]->id(), "micA"), Action::micMute);
    desktop.press(GlobalHotkeys::number(Action::micMute));
    VirtualTime::runPending();
    EXPECT_THAT(mutes(*store), ::testing::ElementsAre(true, true));

    desktop.press(GlobalHotkeys::number(Action::pushToTalk));
    VirtualTime::runPending();
    EXPECT_THAT(mutes(*store), ::testing::ElementsAre(false, false));
    desktop.press(GlobalHotkeys::number(Action::pushToTalk), false);
    VirtualTime::runPending();
    EXPECT_THAT(mutes(*store), ::testing::ElementsAre(true, true));

    store.reset();
    desktop.press(GlobalHotkeys::number(Action::micMute));
    VirtualTime::runPending();  // reaches no store
}

}  // namespace
}  // namespace fw
