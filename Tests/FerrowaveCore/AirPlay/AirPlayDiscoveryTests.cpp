// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "FerrowaveCore/AirPlay/AirPlayDiscovery.hpp"
#include "Foundation/VirtualTime.hpp"
#include "Support/AirPlay/FakeAirPlayBrowser.hpp"

namespace fw {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Result = AirPlayBrowser::Result;
using Txt = std::map<std::string, std::string>;

TEST(AirPlayDeviceInfo, IdentityFromTheServiceNameAndTheTXTRecord) {
    const auto speaker = AirPlayDeviceInfo::fromBonjour("7EA118B5EF76@Küche", {{"am", "AudioAccessory5,1"}});
    ASSERT_TRUE(speaker);
    EXPECT_EQ(speaker->deviceID, "7EA118B5EF76");
    EXPECT_EQ(speaker->name, "Küche");
    EXPECT_EQ(speaker->model, "AudioAccessory5,1");
    EXPECT_EQ(AirPlayDeviceInfo::fromBonjour("AB@Bad@Oben", {})->name, "Bad@Oben");
    for (const char* name : {"@Küche", "7EA118B5EF76@", "Küche", ""})
        EXPECT_FALSE(AirPlayDeviceInfo::fromBonjour(name, {})) << name;

    const struct {
        Txt txt;
        std::set<std::int64_t> encryption;
        std::set<std::int64_t> codecs;
        bool plain;
    } cases[] = {
        {{{"et", "0,3,5"}, {"cn", "0,1,2,3"}}, {0, 3, 5}, {0, 1, 2, 3}, true},
        {{{"et", "1"}, {"cn", "0,1"}}, {1}, {0, 1}, false},
        {{{"et", "0,1"}, {"cn", "1,2"}}, {0, 1}, {1, 2}, false},
        {{{"et", "0, 1"}, {"cn", "0"}}, {0}, {0}, true},  // a piece with a space is no number
        {{{"et", ",,0,,"}, {"cn", "+0,-1,x,0"}}, {0}, {0, -1}, true},
        {{{"cn", "0"}}, {}, {0}, false},
    };
    for (const auto& c : cases) {
        const auto info = AirPlayDeviceInfo::fromBonjour("A@B", c.txt);
        EXPECT_EQ(info->encryptionTypes, c.encryption);
        EXPECT_EQ(info->codecs, c.codecs);
        EXPECT_EQ(info->supportsPlainRAOP(), c.plain);
    }
}

class AirPlayDiscoveryTest : public ::testing::Test {
protected:
    AirPlayDiscoveryTest() {
        discovery.onChange = [this](std::vector<AirPlayDiscovery::Endpoint> list) {
            std::vector<std::string> names;
            for (const auto& e : list) names.push_back(e.info.name);
            changes.push_back(names);
        };
        discovery.start();
    }

    test::FakeAirPlayBrowser& browser() { return *factory.browser; }
    void report(std::vector<Result> results) {
        browser().report(std::move(results));
        VirtualTime::runPending();
    }
    void answer(const std::string& name, std::optional<std::string> host, std::optional<std::uint16_t> port) {
        browser().answer(name, std::move(host), port);
        VirtualTime::runPending();
    }

    test::FakeBrowserFactory factory;
    AirPlayDiscovery discovery{factory.make()};
    std::vector<std::vector<std::string>> changes;

    const Result kitchen{"AA11@küche", {{"et", "0"}, {"cn", "0"}}, 1};
    const Result bath{"BB22@Bad", {}, 2};
};

TEST_F(AirPlayDiscoveryTest, ListsAReceiverOnceItsAddressIsKnownSortedByName) {
    discovery.start();  // a second start makes no second browser
    EXPECT_EQ(factory.made, 1);
    EXPECT_EQ(browser().starts, 1);

    report({kitchen, bath, {"no-at-sign", {}}});
    EXPECT_THAT(browser().probedNames(), ElementsAre("AA11@küche", "BB22@Bad"));
    EXPECT_THAT(changes, IsEmpty());  // nothing listed before a probe ends
    EXPECT_FALSE(discovery.endpoint("AA11"));

    answer("AA11@küche", "192.168.1.20", 7000);
    answer("BB22@Bad", "192.168.1.21", 5000);
    EXPECT_THAT(changes, ElementsAre(ElementsAre("küche"), ElementsAre("Bad", "küche")));
    const auto kitchenEndpoint = discovery.endpoint("AA11");
    ASSERT_TRUE(kitchenEndpoint);
    EXPECT_EQ(kitchenEndpoint->host, "192.168.1.20");
    EXPECT_EQ(kitchenEndpoint->port, 7000);
    EXPECT_TRUE(kitchenEndpoint->info.supportsPlainRAOP());
    EXPECT_FALSE(discovery.endpoint("aa11"));  // device ids are compared exactly

    // A resolved receiver is not probed again while it is reported; one that goes is dropped at once.
    report({bath});
    EXPECT_THAT(browser().probedNames(), IsEmpty());
    EXPECT_THAT(changes.back(), ElementsAre("Bad"));
    EXPECT_FALSE(discovery.endpoint("AA11"));
}

TEST_F(AirPlayDiscoveryTest, AFailedOrLateProbeIsTriedAgainAtTheNextReport) {
    report({kitchen});
    answer("AA11@küche", std::nullopt, std::nullopt);  // only IPv6, say
    EXPECT_THAT(changes, ElementsAre(IsEmpty()));
    report({kitchen});
    EXPECT_THAT(browser().probedNames(), ElementsAre("AA11@küche"));

    // No answer within 6 s: the probe ends without one, and an answer after that counts for nothing.
    VirtualTime::advance(fromSeconds(5.9));
    EXPECT_EQ(changes.size(), 1u);
    VirtualTime::advance(fromSeconds(0.2));
    EXPECT_EQ(changes.size(), 2u);
    answer("AA11@küche", "192.168.1.20", 7000);
    EXPECT_EQ(changes.size(), 2u);
    EXPECT_FALSE(discovery.endpoint("AA11"));

    report({kitchen});
    answer("AA11@küche", "192.168.1.20", 7000);
    EXPECT_TRUE(discovery.endpoint("AA11"));
}

// A receiver restarted in a moment is reported again with a new announcement and never missing: it is
// probed again, stays listed as it was meanwhile, and is then listed where it answers now, with the new
// announcement, which is what tells a feeder to try it again.
TEST_F(AirPlayDiscoveryTest, AReceiverAnnouncedAnewIsProbedAgainAndListedWithItsNewAnnouncement) {
    report({kitchen});
    answer("AA11@küche", "192.168.1.20", 7000);
    ASSERT_TRUE(discovery.endpoint("AA11"));
    const std::uint64_t first = discovery.endpoint("AA11")->announcement;
    report({kitchen});
    EXPECT_THAT(browser().probedNames(), IsEmpty());

    Result restarted = kitchen;
    restarted.announcement = kitchen.announcement + 1;
    report({restarted});
    EXPECT_THAT(browser().probedNames(), ElementsAre("AA11@küche"));
    EXPECT_EQ(discovery.endpoint("AA11")->announcement, first);
    answer("AA11@küche", "192.168.1.20", 7001);
    EXPECT_EQ(discovery.endpoint("AA11")->port, 7001);
    EXPECT_EQ(discovery.endpoint("AA11")->announcement, restarted.announcement);
    EXPECT_THAT(changes, ElementsAre(ElementsAre("küche"), ElementsAre("küche")));
}

TEST_F(AirPlayDiscoveryTest, AReceiverThatVanishesWhileProbedIsListedUntilTheNextReport) {
    report({kitchen});
    report({});
    answer("AA11@küche", "192.168.1.20", 7000);
    EXPECT_TRUE(discovery.endpoint("AA11"));
    report({});
    EXPECT_FALSE(discovery.endpoint("AA11"));
    EXPECT_THAT(changes, ElementsAre(ElementsAre("küche"), IsEmpty()));
}

}  // namespace
}  // namespace fw
