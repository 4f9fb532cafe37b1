// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include "App/AirPlay/AirPlayTargetsModel.hpp"
#include "Foundation/VirtualTime.hpp"
#include "Support/AirPlay/FakeAirPlayBrowser.hpp"
#include "UI/MenuBar/AirPlayReceivers.hpp"
#include "UI/SceneKit/Menus/AddMenus.hpp"

// The "+" menu's AirPlay section and the menu-bar panel's system output row both show what the
// program's AirPlay discovery found, through the targets model.

namespace fw {
namespace {

using Receiver = AirPlayReceivers::Receiver;

TEST(AirPlayReceiversInTheViews, TheMenuAndThePanelListWhatTheDiscoveryFound) {
    test::FakeBrowserFactory factory;
    AirPlayDiscovery discovery(factory.make());
    AirPlayTargetsModel model(discovery);
    const auto panel = AirPlayReceivers::of(model);
    int panelChanges = 0;
    const auto subscription = panel->changed.connect([&] { ++panelChanges; });

    auto choices = AddMenus::airPlayChoices(model);
    EXPECT_FALSE(choices.started);
    EXPECT_TRUE(choices.receivers.empty());
    choices.start();  // the menu's search
    panel->start();   // and the panel's: one discovery
    EXPECT_TRUE(model.started());
    EXPECT_EQ(factory.made, 1);

    factory.browser->report({{"AA11@Küche", {{"am", "AudioAccessory5,1"}, {"et", "0"}, {"cn", "0"}}},
                             {"BB22@Bad", {{"et", "0"}, {"cn", "0"}}}});
    VirtualTime::runPending();
    factory.browser->answer("AA11@Küche", "10.0.0.7", 7000);
    factory.browser->answer("BB22@Bad", "10.0.0.8", 7000);
    VirtualTime::runPending();

    EXPECT_EQ(panelChanges, 2);
    EXPECT_EQ(panel->receivers(), (std::vector<Receiver>{{"BB22", "Bad"}, {"AA11", "Küche"}}));
    choices = AddMenus::airPlayChoices(model);
    EXPECT_TRUE(choices.started);
    ASSERT_EQ(choices.receivers.size(), 2u);
    EXPECT_EQ(choices.receivers[0].deviceID, "BB22");
    EXPECT_EQ(choices.receivers[0].unsupportedReason, std::nullopt);
    EXPECT_EQ(choices.receivers[1].model, "AudioAccessory5,1");
    EXPECT_EQ(choices.receivers[1].unsupportedReason, "braucht Kopplung (HomePod)");
}

}  // namespace
}  // namespace fw
