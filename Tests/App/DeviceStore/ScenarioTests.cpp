// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include "App/DeviceStore/Scenario.hpp"
#include "Support/JsonTesting.hpp"

namespace fw {
namespace {

// The ids are in upper case because they are compared as text with what is written, and
// uuidString() writes upper case.
constexpr const char* kPatchID = "6F2B8C1E-3D4A-4B5C-9E8F-0A1B2C3D4E5F";
constexpr const char* kChainID = "11111111-2222-4333-8444-555555555555";
constexpr const char* kRouteID = "AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE";

TEST(ScenarioJson, EveryRequiredKeyMissingOrMistypedMakesTheScenarioUnreadable) {
    // An opening fragment without braces, so each case can put it first in its object or leave it
    // out.
    const std::string id = std::string(R"("id": ")") + kPatchID + "\"";
    // A device state of the older form up to its last key, "routes".
    const std::string stateHead =
        std::string(R"({"id": ")") + kPatchID +
        R"(", "running": true, "outputGain": 1, "outputMuted": false, "sourcesMuted": {},)"
        R"( "sinksEnabled": {}, "chainsEnabled": {})";
    // Each failing case breaks one thing in an otherwise complete scenario, so the message can
    // have only one cause. A failure is the path to the value, with dots for keys and an index for
    // lists, then the reason: devices[0].routes.R.toChannel is a key inside route "R" of the first
    // device state. Text that can be read gives "decoded".
    const struct {
        std::string json;
        std::string failure;
    } cases[] = {
        {"{" + id + R"(, "name": "A", "icon": "mic.fill"})", "devices: required key is missing"},
        {R"({"name": "A", "icon": "mic.fill", "devices": []})", "id: required key is missing"},
        {"{" + id + R"(, "name": null, "icon": "mic.fill", "devices": []})",
         "name: expected a string, found null"},
        {"{" + id + R"(, "name": 5, "icon": "mic.fill", "devices": []})",
         "name: expected a string, found number"},
        {"{" + id + R"(, "name": "A", "devices": []})", "icon: required key is missing"},
        {"{" + id +
             R"(, "name": "A", "icon": "x", "devices": [],)"
             R"( "hardware": {"outputVolumes": {}, "inputVolumes": {}}})",
         "hardware.inputMuted: required key is missing"},
        {"{" + id +
             R"(, "name": "A", "icon": "x", "devices": [],)"
             R"( "hardware": {"outputVolumes": {"spk": "laut"}, "inputVolumes": {}, "inputMuted": {}}})",
         "hardware.outputVolumes.spk: expected a number, found string"},
        {"{" + id + R"(, "name": "A", "icon": "x", "configs": {}, "devices": []})",
         "configs: expected an array, found object"},
        {"{" + id + R"(, "name": "A", "icon": "x", "devices": [)" + stateHead + "}]}",
         "devices[0].routes: required key is missing"},
        {"{" + id + R"(, "name": "A", "icon": "x", "devices": [)" + stateHead +
             R"(, "routes": {"R": {"muted": false, "gain": 1, "fromChannel": "both"}}}]})",
         "devices[0].routes.R.toChannel: required key is missing"},
        {"{" + id + R"(, "name": "A", "icon": "x", "devices": [)" + stateHead + R"(, "routes": {}}]})",
         "decoded"},
        // Absent or null optional keys and unknown keys are fine.
        {"{" + id +
             R"(, "name": "A", "icon": "x", "configs": null, "hardware": null, "devices": [], "x": 1})",
         "decoded"},
    };
    // The JSON is printed on failure, since the cases share one line and several expect similar
    // messages.
    for (const auto& c : cases) EXPECT_EQ(test::decodingFailure<Scenario>(c.json), c.failure) << c.json;
}

TEST(ScenarioJson, WritesKeysInOrderOptionalOnesOnlyWhenSetAndReadsBackTheSame) {
    Scenario scenario{.name = "Streaming", .icon = "video.fill"};
    Json written = scenario;
    // Unset optional values leave no key at all, not a null. "devices" is written even when empty,
    // because reading fails without it.
    EXPECT_EQ(test::keysOf(written), (std::vector<std::string>{"id", "name", "icon", "devices"}));
    EXPECT_EQ(written.at("id"), scenario.id.uuidString());
    EXPECT_EQ(written.at("devices"), Json::array());
    const Scenario read = written.get<Scenario>();
    EXPECT_EQ(read.configs, std::nullopt);
    EXPECT_EQ(read.hardware, std::nullopt);

    PatchConfig config{.name = "Chat"};
    // 0.3 has no exact binary form, and widening this float to a double gives about 0.3000000119.
    // The text expected below is plain 0.3, so the value must be written in its short form.
    config.outputGain = 0.3f;
    scenario.configs = std::vector{config};
    scenario.hardware = ScenarioHardware{.outputVolumes = {{"spk", 0.3f}}, .inputMuted = {{"mic", true}}};
    scenario.devices = {ScenarioDeviceState{.id = *UUID::fromString(kPatchID),
                                            .routes = {{kRouteID, ScenarioRouteState{.gain = 0.7f}}}}};
    written = scenario;
    EXPECT_EQ(test::keysOf(written),
              (std::vector<std::string>{"id", "name", "icon", "configs", "hardware", "devices"}));
    // Compared as text to fix the key order and the number format. "inputVolumes" was never set,
    // yet it appears as an empty object, as reading requires all three maps.
    EXPECT_EQ(written.at("hardware").dump(),
              R"({"outputVolumes":{"spk":0.3},"inputVolumes":{},"inputMuted":{"mic":true}})");
    EXPECT_EQ(written.at("configs").at(0), Json(config));
    EXPECT_EQ(written.at("devices").at(0).at("id"), kPatchID);

    // Goes through text and not just the Json value, so what is lost in printing or parsing would
    // show. The volume must come back as exactly 0.3f.
    const Scenario back = Json::parse(written.dump()).get<Scenario>();
    EXPECT_EQ(back.id, scenario.id);
    EXPECT_EQ(back.name, "Streaming");
    EXPECT_EQ(back.icon, "video.fill");
    // Stops the test here if the list is missing or has another size, because front() below needs
    // an element.
    ASSERT_TRUE(back.configs && back.configs->size() == 1);
    EXPECT_EQ(Json(back.configs->front()), Json(config));
    EXPECT_EQ(back.hardware, scenario.hardware);
    EXPECT_EQ(back.devices, scenario.devices);
}

// JSON has no way to write NaN or infinity. Only the entry is dropped and its map stays, since a
// missing map would make the hardware unreadable.
TEST(ScenarioJson, AVolumeThatIsNotFiniteIsLeftOutSoTheFileStaysReadable) {
    const ScenarioHardware hardware{.outputVolumes = {{"a", NAN}, {"b", 0.5f}},
                                    .inputVolumes = {{"c", INFINITY}}};
    const Json written = hardware;
    // "a" goes and "b" stays. "c" was the only input volume, so that map is left empty.
    EXPECT_EQ(written.dump(), R"({"outputVolumes":{"b":0.5},"inputVolumes":{},"inputMuted":{}})");
    EXPECT_NO_THROW(written.get<ScenarioHardware>());
}

TEST(ScenarioDeviceStateTest, AppliedLaysTheListedValuesOverTheBaseAndKeepsEverythingElse) {
    PatchConfig base{.id = *UUID::fromString(kPatchID), .name = "Chat", .outputGain = 1.0f};
    // "app" is muted in the base and not named in the state, which shows that an unlisted source
    // keeps its value and is not reset to unmuted.
    base.sources = {PatchEndpoint{.uid = "mic"}, PatchEndpoint{.uid = "app", .muted = true}};
    base.sinks = {PatchEndpoint{.uid = "spk"}, PatchEndpoint{.uid = "phones"}};
    // The second chain has an id of its own that the state does not name, so it must stay enabled.
    base.chains = {PatchConfig::Chain{.id = *UUID::fromString(kChainID)}, PatchConfig::Chain{}};
    base.routes = {RouteConfig{.id = *UUID::fromString(kRouteID), .fromSource = "mic", .toUID = "spk"},
                   RouteConfig{.fromSource = "app", .toUID = "spk", .gain = 0.5f}};

    // Some entries match nothing on purpose: the source "gone", a chain id that differs in its
    // last digit, and the route id in lower case. They must be ignored without an error and
    // without adding anything to the result.
    const ScenarioDeviceState state{
        .id = base.id,
        .running = true,
        .outputGain = 0.25f,
        .outputMuted = true,
        .sourcesMuted = {{"mic", true}, {"gone", true}},
        .sinksEnabled = {{"phones", false}},
        // Chain and route keys are the ids' upper-case text; another spelling matches nothing.
        .chainsEnabled = {{kChainID, false}, {"11111111-2222-4333-8444-555555555556", false}},
        .routes = {{kRouteID,
                    ScenarioRouteState{
                        .muted = true, .gain = 1.5f, .fromChannel = "left", .toChannel = "right"}},
                   {"aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee", ScenarioRouteState{.gain = 0.0f}}},
    };
    // Returns a new configuration and leaves base as it was, so the checks below can still compare
    // with it.
    const PatchConfig applied = state.applied(base);

    EXPECT_TRUE(applied.running);
    EXPECT_EQ(applied.outputGain, 0.25f);
    EXPECT_TRUE(applied.outputMuted);
    EXPECT_TRUE(applied.sources[0].muted);
    EXPECT_TRUE(applied.sources[1].muted);  // not listed: kept
    // "spk" is not listed and stays enabled; only "phones" is switched off.
    EXPECT_TRUE(applied.sinks[0].enabled);
    EXPECT_FALSE(applied.sinks[1].enabled);
    EXPECT_FALSE(applied.chains[0].enabled);
    EXPECT_TRUE(applied.chains[1].enabled);
    // Compares the whole route, so the ends "mic" and "spk", which the state does not name, are
    // checked as well. The gain is 1.5 from the upper-case key, not 0 from the lower-case one.
    EXPECT_EQ(applied.routes[0], (RouteConfig{.id = base.routes[0].id,
                                              .fromSource = "mic",
                                              .fromChannel = "left",
                                              .toUID = "spk",
                                              .toChannel = "right",
                                              .gain = 1.5f,
                                              .muted = true}));
    // No key names this route, so it keeps its gain of 0.5 and everything else.
    EXPECT_EQ(applied.routes[1], base.routes[1]);
    EXPECT_EQ(applied.name, "Chat");
    EXPECT_EQ(applied.id, base.id);
}

}  // namespace
}  // namespace fw
