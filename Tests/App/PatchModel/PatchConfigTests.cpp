// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "App/PatchModel/DeviceThemeColor.hpp"
#include "App/PatchModel/PatchConfig.hpp"
#include "Foundation/Localization.hpp"
#include "Support/JsonTesting.hpp"

namespace fw {
namespace {

// Fixes the stored form of a patch: defaults for missing keys, fallback to older lists, error
// paths and exact rewriting. JSON text is decoded into a config, checked, and often converted back
// to JSON to see which keys are written. Structural mistakes fail the whole patch, whereas unknown
// colours, channel names and a broken duck rule do not. The last test sends a file with all fields
// set through the same round trip and compares the text.
PatchConfig decode(const std::string& text) { return Json::parse(text).get<PatchConfig>(); }

// Reduces endpoints to their uids in list order, so that expectations can be plain string lists.
std::vector<std::string> uidsOf(const std::vector<PatchEndpoint>& endpoints) {
    std::vector<std::string> uids;
    for (const auto& e : endpoints) uids.push_back(e.uid);
    return uids;
}

// A descriptor that decodes, so cases built on it fail only at the spot they mean to break.
constexpr const char* kDescriptor =
    R"({"name": "Hall", "type": 1635083896, "subType": 1836213622, "manufacturer": 1634758764,)"
    R"( "manufacturerName": "Ferrowave"})";

class PatchConfigJson : public ::testing::Test {
protected:
    // The translation table is shared by the whole process. Left in place, it would turn the
    // default name expected elsewhere into "Virtual Device".
    void TearDown() override { Localization::setTable({}); }
};

TEST_F(PatchConfigJson, AnEmptyObjectIsANewPatchWithDefaultsAndWritesNoOptionalKeys) {
    const PatchConfig config = decode("{}");
    EXPECT_FALSE(config.id.isNil());
    // The id is made anew on each decode when the key is missing, so reading the same text twice
    // gives two different patches.
    EXPECT_NE(decode("{}").id, config.id);
    EXPECT_EQ(config.name, "Virtuelles Gerät");
    EXPECT_TRUE(config.sources.empty() && config.sinks.empty() && config.filters.empty() &&
                config.chains.empty() && config.routes.empty() && config.linkGroups.empty());
    EXPECT_EQ(config.outputGain, 1.0f);
    EXPECT_FALSE(config.outputMuted || config.running || config.routesMigrated || config.laneRoutesMigrated);
    EXPECT_EQ(config.icon, std::nullopt);
    EXPECT_EQ(config.color, std::nullopt);
    EXPECT_EQ(config.exclusiveRestoreUIDs, std::nullopt);

    const Json written = config;
    // Thirteen keys appear. The icon, the colour and the restore list have no value and are left
    // out instead of being written as null.
    EXPECT_EQ(test::keysOf(written), (std::vector<std::string>{"id", "name", "sources", "sinks", "filters", "chains",
                                                          "outputGain", "outputMuted", "running", "routes",
                                                          "routesMigrated", "laneRoutesMigrated", "linkGroups"}));
    EXPECT_EQ(written.at("id"), config.id.uuidString());
}

TEST_F(PatchConfigJson, DefaultNamesOfPatchesAndGroupsAreLocalisedButAChainIsAlwaysFilter) {
    // The table offers a translation for "Filter" as well, so the chain name staying "Filter"
    // shows that it is not looked up.
    Localization::setTable({{"Virtuelles Gerät", "Virtual Device"}, {"Gruppe", "Group"}, {"Filter", "Effects"}});
    const PatchConfig config = decode(R"({"chains": [{}], "linkGroups": [{}]})");
    EXPECT_EQ(config.name, "Virtual Device");
    EXPECT_EQ(config.linkGroups.at(0).name, "Group");
    EXPECT_EQ(config.linkGroups.at(0).kind, LinkGroup::Kind::source);
    EXPECT_EQ(config.linkGroups.at(0).gain, 1.0f);
    EXPECT_EQ(config.chains.at(0).name, "Filter");
    EXPECT_TRUE(config.chains.at(0).enabled);
    EXPECT_EQ(config.chains.at(0).gain, 1.0f);
    EXPECT_FALSE(config.chains.at(0).id.isNil());
}

// The older list is used when the newer key is absent or null. An empty newer list still wins, so
// a patch whose sources were all removed does not get them back. When the newer key has a list,
// the older one is not even checked for its type.
TEST_F(PatchConfigJson, OlderUidListsBecomeDefaultDeviceEndpointsOnlyWithoutTheNewerKeys) {
    const struct {
        const char* json;
        std::vector<std::string> sources;
        std::vector<std::string> sinks;
    } cases[] = {
        {R"({"sourceUIDs": ["A", "B"], "outputUIDs": ["C"]})", {"A", "B"}, {"C"}},
        {R"({"sources": [], "sourceUIDs": ["A"], "sinks": [{"uid": "D"}], "outputUIDs": ["C"]})", {}, {"D"}},
        {R"({"sources": null, "sourceUIDs": ["A"]})", {"A"}, {}},
        {R"({"sources": [{"uid": "S"}], "sourceUIDs": "not even a list"})", {"S"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const PatchConfig config = decode(c.json);
        EXPECT_EQ(uidsOf(config.sources), c.sources);
        EXPECT_EQ(uidsOf(config.sinks), c.sinks);
        const Json written = config;
        // Older keys are read but not written, so saving a patch moves it to the newer form.
        EXPECT_FALSE(written.contains("sourceUIDs") || written.contains("outputUIDs"));
        EXPECT_EQ(written.at("sources").size(), c.sources.size());
    }
    // An endpoint made from an older uid has nothing set beyond that uid.
    EXPECT_EQ(decode(R"({"sourceUIDs": ["A"]})").sources.at(0), PatchEndpoint{.uid = "A"});
}

TEST_F(PatchConfigJson, AnyFailureInsideFailsThePatchWithThePathToIt) {
    // A valid slot placed ahead of a broken one, so that the reported index must be 1 and not
    // simply the first.
    const std::string filter = std::string(R"({"descriptor": )") + kDescriptor + "}";
    const struct {
        std::string json;
        const char* error;
    } cases[] = {
        {R"({"routes": [{"toUID": "A"}, {"fromSource": "S"}]})", "routes[1].toUID: required key is missing"},
        {R"({"chains": [{"filters": [)" + filter + R"(, {"enabled": true}]}]})",
         "chains[0].filters[1].descriptor: required key is missing"},
        {R"({"filters": [{"descriptor": {"name": "Hall"}}]})", "filters[0].descriptor: key 'type' not found"},
        {R"({"sinks": [{"uid": "A"}, {"uid": "B", "kind": "speaker"}]})",
         "sinks[1].kind: unknown endpoint kind \"speaker\""},
        {R"({"sourceUIDs": ["A", 2]})", "sourceUIDs[1]: expected a string, found number"},
        {R"({"linkGroups": [{"kind": "both"}]})", "linkGroups[0].kind: unknown link group kind \"both\""},
        {R"({"chains": [{"filters": [{"descriptor": )" + std::string(kDescriptor) + R"(, "state": "@@"}]}]})",
         "chains[0].filters[0].state: not valid Base64"},
        {R"({"outputGain": "loud"})", "outputGain: expected a number, found string"},
        {R"({"id": "5D2C8E1A"})", "id: not a UUID: 5D2C8E1A"},
        {R"({"exclusiveRestoreUIDs": [null]})", "exclusiveRestoreUIDs[0]: expected a string, found null"},
    };
    // Comparing the whole message checks the path through nested lists together with the reason.
    for (const auto& c : cases) EXPECT_EQ(test::decodingFailure<PatchConfig>(c.json), c.error) << c.json;
}

TEST_F(PatchConfigJson, WhatIsTakenAsReadStaysAsRead) {
    const PatchConfig config = decode(
        R"({"color": "Mauve", "routes": [{"toUID": "Out", "fromChannel": "diagonal", "toPair": -1, "gain": 9}],)"
        R"( "sources": [{"uid": "Mic", "duckRule": {"id": "nope"}, "muted": true}]})");
    EXPECT_EQ(config.color, "Mauve");
    const RouteConfig& route = config.routes.at(0);
    EXPECT_EQ(route.fromChannel, "diagonal");
    // A missing channel gets a default, while the unknown name given for the other one is kept.
    EXPECT_EQ(route.toChannel, "both");
    // Neither the negative pair nor the gain of 9 is limited on reading, so code using a route
    // cannot count on ranges being enforced here.
    EXPECT_EQ(route.toPair, -1);
    EXPECT_EQ(route.gain, 9.0f);
    EXPECT_EQ(route.fromSource, std::nullopt);
    // A broken rule does not fail the patch; it is gone and is not written again.
    EXPECT_EQ(config.sources.at(0).duckRule, std::nullopt);
    // The field after the broken rule is still read, so only the rule itself is dropped.
    EXPECT_TRUE(config.sources.at(0).muted);
    const Json written = config;
    EXPECT_EQ(written.at("color"), "Mauve");
    EXPECT_FALSE(written.at("sources").at(0).contains("duckRule"));
    EXPECT_EQ(written.at("routes").at(0).at("fromChannel"), "diagonal");
    // The route had no id in the input, yet one is written. The source it does not name is left
    // out.
    EXPECT_EQ(test::keysOf(written.at("routes").at(0)),
              (std::vector<std::string>{"id", "fromChannel", "toUID", "toPair", "toChannel", "gain", "muted"}));
}

TEST(DeviceThemeColor, TenKeysInOrderMatchedExactly) {
    std::vector<std::string> raw;
    for (DeviceThemeColor color : allDeviceThemeColors) {
        raw.emplace_back(toRaw(color));
        // Each key must lead back to its own colour, which would fail if two colours shared a key.
        EXPECT_EQ(deviceThemeColorFromRaw(toRaw(color)), color);
    }
    EXPECT_EQ(raw, (std::vector<std::string>{"teal", "violet", "blue", "green", "gold", "orange", "red", "pink",
                                              "cyan", "lime"}));
    // Matching respects case, and an empty key is no colour.
    EXPECT_EQ(deviceThemeColorFromRaw("Teal"), std::nullopt);
    EXPECT_EQ(deviceThemeColorFromRaw(""), std::nullopt);
}

TEST(PatchConfigGolden, APatchWithEveryFieldSetReadsAndWritesBackByteForByte) {
    // Binary mode keeps line endings untranslated, which the comparison of bytes below depends on.
    std::ifstream file(std::string(FW_APP_TEST_DATA) + "/PatchModel/Golden/patch-every-field.json", std::ios::binary);
    ASSERT_TRUE(file.good());
    std::stringstream text;
    text << file.rdbuf();

    const PatchConfig config = decode(text.str());
    const Json written = config;
    // The dump has no final newline but the file does, so one is added. Indentation and key order
    // must match the file as well.
    EXPECT_EQ(written.dump(2) + "\n", text.str());

    // Every key of every record kind is present in the file, so nothing went unread.
    EXPECT_EQ(written.size(), 16u);
    EXPECT_EQ(written.at("sources").at(0).size(), 31u);
    EXPECT_EQ(written.at("chains").at(0).at("filters").at(0).size(), 5u);
    // The three routes start in different ways: from a source, from a chain and from a channel
    // pair.
    EXPECT_EQ(config.routes.at(0).fromSource, "USB-Mic-4711");
    EXPECT_EQ(config.routes.at(1).fromChain, config.chains.at(0).id);
    EXPECT_EQ(config.routes.at(2).fromPair, 1);
    // The optional is dereferenced directly, so the file must hold a duck rule that decodes; a
    // broken one would be dropped without an error.
    EXPECT_EQ(config.sources.at(0).duckRule->targets.size(), 3u);
    // 73 is no multiple of four, so this is the size of the decoded bytes and not of padded Base64
    // text.
    EXPECT_EQ(config.chains.at(0).filters.at(0).state->size(), 73u);
}

}  // namespace
}  // namespace fw
