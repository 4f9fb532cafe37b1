// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "App/AirPlay/AirPlayTargetsModel.hpp"
#include "App/DeviceStore/AirPlayFollow.hpp"
#include "App/Support/DevicesStoreFixture.hpp"
#include "Foundation/VirtualTime.hpp"
#include "Support/AirPlay/FakeAirPlayBrowser.hpp"

namespace fw {
namespace {

using Endpoint = AirPlayTargetsModel::Endpoint;

// Fills in only what the support check looks at. No model means the receiver announced none, and
// an empty encryption set stands for a missing "et" entry.
Endpoint receiver(std::optional<std::string> model, std::set<std::int64_t> encryption,
                  std::set<std::int64_t> codecs) {
    return {{"ID", "Name", std::move(model), std::move(encryption), std::move(codecs)}, "10.0.0.2", 7000};
}

TEST(AirPlayTargetsModel, StartsTheDiscoveryOnceAndMirrorsItsListOnTheMainQueue) {
    test::FakeBrowserFactory factory;
    AirPlayDiscovery discovery(factory.make());
    AirPlayTargetsModel model(discovery);
    int listChanges = 0;
    const auto subscription = model.endpointsChanged.connect([&] { ++listChanges; });
    EXPECT_FALSE(model.started());

    // Two starts in a row must still create a single browser, which the factory's count shows.
    model.start();
    model.start();
    EXPECT_TRUE(model.started());
    EXPECT_EQ(factory.made, 1);
    EXPECT_FALSE(model.endpoint("AA11"));

    // The announcement carries no address yet. The part before the "@" is the id that endpoint()
    // looks up. Pending work runs before the answer is given, so that the discovery has taken in
    // the announcement first.
    factory.browser->report({{"AA11@Küche", {{"et", "0"}, {"cn", "0"}}}});
    VirtualTime::runPending();
    factory.browser->answer("AA11@Küche", "10.0.0.7", 7000);
    EXPECT_FALSE(model.endpoint("AA11"));  // until the discovery's list has reached the main queue
    VirtualTime::runPending();
    ASSERT_EQ(model.endpoints().size(), 1u);
    EXPECT_EQ(model.endpoint("AA11")->host, "10.0.0.7");
    // Announcement and address arrive in two steps, but listeners hear of one change.
    EXPECT_EQ(listChanges, 1);
}

class AirPlayTargetsModelPatches : public test::DevicesStoreTest {};

// Whether or not the onboarding started it, the discovery runs once a patch has an AirPlay output:
// a stored one at launch, or one added later; patches without one leave the network alone.
TEST_F(AirPlayTargetsModelPatches, StartsTheDiscoveryOnceAPatchHasAnAirPlayOutput) {
    PatchConfig kitchen = named("Küche");
    kitchen.sinks.push_back({.uid = "airplay:AA11", .kind = PatchEndpoint::Kind::airplay, .displayName = "Küche"});
    // Each pass builds its own factory, discovery and model, so the count of browsers starts at
    // zero both times.
    for (const bool stored : {true, false}) {
        writeDevicesFile(stored ? std::vector{named("A"), kitchen} : std::vector{named("A")});
        test::FakeBrowserFactory factory;
        AirPlayDiscovery discovery(factory.make());
        AirPlayTargetsModel model(discovery);
        const auto devices = makeDevices();
        const auto followed = followPatchesForAirPlay(model, *devices);
        EXPECT_EQ(model.started(), stored);
        // A rename changes a patch without giving it an AirPlay output, so it must not start a
        // discovery that is not running yet.
        devices->devices().front()->setName("B");
        EXPECT_EQ(model.started(), stored);
        // With nothing stored this is what starts the discovery. In the other pass it already
        // runs, and the added output must not create a second browser.
        devices->devices().front()->addAirPlaySink("BB22", "Bad");
        EXPECT_TRUE(model.started());
        EXPECT_EQ(factory.made, 1);
    }
}

TEST(AirPlayTargetsModel, SaysWhyAReceiverCannotBeAnOutput) {
    // A receiver is refused for its model, or because a set that is not empty lacks 0. The last
    // case has encryption {0, 1}, which would do, but codecs {1, 2}, which do not.
    const struct {
        Endpoint endpoint;
        std::optional<std::string> reason;
    } cases[] = {
        {receiver("AudioAccessory5,1", {0}, {0}), "braucht Kopplung (HomePod)"},
        {receiver("MacBookPro18,3", {0}, {0}), "dieser Computer"},
        {receiver("macmini", {0}, {0}), std::nullopt},
        {receiver("AppleTV5,3", {0, 1}, {0, 1}), std::nullopt},
        {receiver(std::nullopt, {}, {}), std::nullopt},  // no "et": takes plain streams
        {receiver(std::nullopt, {1}, {0}), "kein unverschlüsseltes PCM"},
        {receiver("AppleTV5,3", {0, 1}, {1, 2}), "kein unverschlüsseltes PCM"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AirPlayTargetsModel::unsupportedReason(c.endpoint), c.reason)
            << c.endpoint.info.model.value_or("-");
}

}  // namespace
}  // namespace fw
