// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <fmt/format.h>
#include <gmock/gmock.h>

#include "App/Ducking/DuckCoordinatorFixture.hpp"

namespace fw {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Category = FWLog::Category;
using Group = DuckCoordinator::Group;
using Entry = DuckCoordinator::CatalogEntry;
using Badges = DuckCoordinator::Badges;

// These tests cover the coordinator's work around the rules: turning older per-source ducking into
// rules, listing what a rule can target, and reporting the present lowering as badges and as JSON.
// Patches come from addPatch, which also wires a store's changes to the coordinator. A patch added
// with its rule in place is served by an explicit refresh(false), while an edit through a store's
// setter is served at once. Gains are written to the bus by hand, since virtual time is not
// advanced here. The uids "unplugged" and "usb" are not among the devices plugged in, so they act
// as absent hardware.
class DuckCoordinatorServices : public test::DuckCoordinatorTest {
protected:
    DuckCoordinatorServices() {
        for (const char* uid : {"mic", "mic2", "guest"}) addDevice(inputDevice(uid));
        // The name differs from the uid, so the catalogue test can tell a title read from the
        // device from one that falls back to the uid.
        SimulatedDeviceSpec line = inputDevice("line");
        line.name = "Line In";
        addDevice(line);
        addDevice(outputDevice("spk1"));
        SimulatedDeviceSpec phones = outputDevice("phones");
        phones.name = "Kopfhörer";
        addDevice(phones);
    }

    // Puts the older ducking fields on a by-value copy, so a shared endpoint such as `music` can
    // be reused without them. The threshold is a linear level, not decibels: 0.05 must end up as
    // 20·log10(0.05) ≈ −26.02 dB. An amount of 0 means the source was not lowered.
    static PatchEndpoint ducked(PatchEndpoint source, std::string control, float threshold, float amount) {
        source.duckControlUID = std::move(control);
        source.duckThreshold = threshold;
        source.duckAmount = amount;
        return source;
    }
};

// The old fields sit on the lowered source and name their controller; a rule sits on the
// controller and names its targets, so migration turns the relation round. It yields a target only
// if the controller is a device source present in the patch, is not the lowered source itself, and
// the amount is above 0. Otherwise the entry is dropped with one info line.
TEST_F(DuckCoordinatorServices, OlderDuckingBecomesRulesOfTheControllingMicrophone) {
    const DuckRule existing = rule({DuckTarget::sink(kA, "spk1")});
    const PatchEndpoint music = program("org.example.music");
    const struct {
        const char* what;
        std::vector<PatchEndpoint> sources;
        std::optional<std::vector<DuckTarget>> micTargets;  // of the rule "mic" ends with
        std::vector<std::string> infoLines;
    } cases[] = {
        {"two sources lowered by one microphone: one rule, the first one's values",
         {device("mic"), ducked(music, "mic", 0.05f, 0.4f), ducked(device("line"), "mic", 0.5f, 1)},
         std::vector{DuckTarget::source(kA, "org.example.music"), DuckTarget::source(kA, "line")},
         {}},
        {"the microphone's own rule gains the target, once",
         {mic("mic", existing), ducked(device("line"), "mic", 0.5f, 1), ducked(device("guest"), "mic", 0.5f, 1)},
         std::vector{DuckTarget::sink(kA, "spk1"), DuckTarget::source(kA, "line"), DuckTarget::source(kA, "guest")},
         {}},
        {"controlled by a program",
         {music, ducked(device("line"), "org.example.music", 0.05f, 0.4f)},
         std::nullopt,
         {"info Absenken-Migration: line ← org.example.music entfällt (keine Geräte-Steuerquelle)"}},
        {"lowered by nothing",
         {device("mic"), ducked(device("line"), "mic", 0.05f, 0)},
         std::nullopt,
         {"info Absenken-Migration: line ← mic entfällt (keine Geräte-Steuerquelle)"}},
        {"the controlling source is gone",
         {ducked(device("line"), "mic", 0.05f, 0.4f)},
         std::nullopt,
         {"info Absenken-Migration: line ← mic entfällt (keine Geräte-Steuerquelle)"}},
        {"a microphone that lowered itself",
         {ducked(device("mic"), "mic", 0.05f, 0.4f)},
         std::nullopt,
         {"info Absenken-Migration: mic ← mic entfällt (keine Geräte-Steuerquelle)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The new patch reuses the id kA, so the previous one has to go first. `a` below refers to
        // a store owned by `patches` and is valid only until the next round.
        patches.clear();
        GraphStore& a = addPatch({.id = kA, .name = "A", .sources = c.sources, .sinks = {device("spk1")}});
        // Emptied after the patch is built, so only lines written by the migration are compared.
        log.clear();
        coordinator.migrateLegacy();

        EXPECT_EQ(log.lines(Category::graph), c.infoLines);
        // The old controller is cleared for dropped entries as well as migrated ones; otherwise
        // the second run below would log or convert them again.
        for (const PatchEndpoint& s : a.sources()) EXPECT_EQ(s.duckControlUID, std::nullopt) << s.uid;
        const PatchEndpoint* micSource = nullptr;
        for (const PatchEndpoint& s : a.sources())
            if (s.uid == "mic") micSource = &s;
        if (!c.micTargets) {
            // "mic" is absent where a program controls and where the controlling source is gone,
            // so there is no rule to look at then.
            if (micSource) {
                EXPECT_EQ(micSource->duckRule, std::nullopt);
            }
            continue;
        }
        ASSERT_TRUE(micSource && micSource->duckRule);
        const DuckRule& made = *micSource->duckRule;
        EXPECT_EQ(made.targets, *c.micTargets);
        // A rule that was already there keeps its id, levels and times and only gains targets. The
        // old 0.5 and 1 on "line" and "guest" do not overwrite its −32 and −18 dB.
        if (c.sources[0].duckRule) {
            DuckRule expected = existing;
            expected.targets = *c.micTargets;
            EXPECT_EQ(made, expected);
        } else {
            EXPECT_TRUE(made.enabled);
            // The values of `music`, the first source lowered: 0.05 gives −26.02 dB and 0.4 gives
            // −12 dB. "line" with 0.5 and 1 adds only its target; its threshold would have read
            // about −6 dB.
            EXPECT_NEAR(made.thresholdDb, -26.02f, 0.01f);
            EXPECT_FLOAT_EQ(made.amountDb, -12);
            EXPECT_EQ(made.attackMs, 20);
            EXPECT_EQ(made.releaseMs, 300);
        }
        // The edits were told to the coordinator: the new rule is already served.
        EXPECT_TRUE(coordinator.slotByRule().contains(made.id));

        // Nothing is left to migrate.
        const auto sources = a.sources();
        // Counting mutations catches a second run that writes equal values back, which comparing
        // the sources alone would miss.
        int mutations = 0;
        a.setOnMutation([&] { ++mutations; });
        coordinator.migrateLegacy();
        EXPECT_EQ(a.sources(), sources);
        EXPECT_EQ(mutations, 0);
    }
}

TEST_F(DuckCoordinatorServices, TheCatalogueListsEveryPatchThenEachPatchsOutputsAndSourcesButTheMicrophone) {
    PatchEndpoint player = program("org.example.player");
    player.displayName = "Player";
    PatchEndpoint speakers = device("spk1");
    speakers.displayName = "Boxen";
    addPatch({.id = kA, .name = "A", .sources = {device("mic"), device("line"), player}, .sinks = {speakers}});
    addPatch({.id = kB, .name = "B", .sources = {device("guest"), device("mic")},
              .sinks = {device("phones"), device("unplugged")}});
    const std::string ownA = patches[0]->ownDeviceUID();
    const std::string ownB = patches[1]->ownDeviceUID();

    // The microphone is left out by uid: "mic" is missing from A's sources too, although the call
    // names B. A title is the endpoint's display name ("Boxen"), else the device's name ("Line
    // In"), else the bare uid ("unplugged"). The patch's own device closes its outputs under the
    // patch's name.
    EXPECT_THAT(coordinator.catalog(kB, "mic"),
                ElementsAre(Entry{DuckTarget::patch(kA), Group::patches, "A", "ganzer Patch"},
                            Entry{DuckTarget::patch(kB), Group::patches, "B", "ganzer Patch"},
                            Entry{DuckTarget::sink(kA, "spk1"), Group::outputs, "Boxen", "in A"},
                            Entry{DuckTarget::sink(kA, ownA), Group::outputs, "A", "in A"},
                            Entry{DuckTarget::source(kA, "line"), Group::sources, "Line In", "in A"},
                            Entry{DuckTarget::source(kA, "org.example.player"), Group::sources, "Player", "in A"},
                            Entry{DuckTarget::sink(kB, "phones"), Group::outputs, "Kopfhörer", "in B"},
                            Entry{DuckTarget::sink(kB, "unplugged"), Group::outputs, "unplugged", "in B"},
                            Entry{DuckTarget::sink(kB, ownB), Group::outputs, "B", "in B"},
                            Entry{DuckTarget::source(kB, "guest"), Group::sources, "guest", "in B"}));
    EXPECT_EQ(DuckCoordinator::title(Group::patches), "PATCHES · VIRTUELLE GERÄTE");
    EXPECT_EQ(DuckCoordinator::title(Group::outputs), "AUSGÄNGE");
    EXPECT_EQ(DuckCoordinator::title(Group::sources), "EINZELNE QUELLEN");
}

// A badge's number is 20·log10(gain), rounded to whole decibels and held at −60. Gain 0.96 is
// about −0.35 dB and shows 0, 0.5 shows −6, and 0.0001 would be −80 but shows −60. An element
// under a rule keeps its badge even at 0 dB.
TEST_F(DuckCoordinatorServices, BadgesSayHowFarAndByWhichMicrophoneEachElementIsLoweredNow) {
    PatchEndpoint studio = mic("mic", rule({DuckTarget::sink(kA, "spk1"), DuckTarget::patch(kB)}));
    studio.displayName = "Studio";
    addPatch({.id = kA, .name = "A", .sources = {studio, device("mic2")}, .sinks = {device("spk1")}});
    addPatch({.id = kB, .name = "B", .sources = {device("guest"), program("org.example.music")}});
    coordinator.refresh(false);
    ASSERT_EQ(coordinator.slotByRule().size(), 1u);

    const struct {
        float gain;
        int db;
    } gains[] = {{1.0f, 0}, {0.98f, 0}, {0.96f, 0}, {0.5f, -6}, {0.0316f, -30}, {0.0001f, -60}};
    for (const auto& g : gains) {
        SCOPED_TRACE(g.gain);
        bus.set(0, g.gain);
        const DuckBadge badge{g.db, "Studio"};
        // Outputs are keyed with the prefix "sink:", sources by bare uid and the whole patch by
        // "__patch__", so one map holds all three without an output and a source of the same uid
        // colliding.
        EXPECT_EQ(coordinator.badges(kA), (Badges{{"sink:spk1", badge}}));
        EXPECT_EQ(coordinator.badges(kB),
                  (Badges{{"guest", badge}, {"org.example.music", badge}, {"__patch__", badge}}));
    }
    EXPECT_THAT(coordinator.badges(UUID::random()), IsEmpty());

    // A second rule on the same output: the lower slot decides, the first among equals.
    patches[0]->setDuckRule("mic2", rule({DuckTarget::sink(kA, "spk1")}));
    bus.set(0, 0.5f);
    bus.set(1, 0.25f);
    EXPECT_EQ(coordinator.badges(kA).at("sink:spk1"), (DuckBadge{-12, "mic2"}));
    bus.set(1, 0.5f);
    EXPECT_EQ(coordinator.badges(kA).at("sink:spk1"), (DuckBadge{-6, "Studio"}));
}

// A rule whose microphone is absent still holds a slot and is listed, with its gain at 1 and
// "unavailable" true. Both texts are parsed before comparing, so spacing does not matter.
TEST_F(DuckCoordinatorServices, TheDebugTextListsTheHeldSlots) {
    EXPECT_EQ(Json::parse(coordinator.debugJSON()), Json::parse(R"({"rules": []})"));

    const DuckRule served = rule({DuckTarget::sink(kA, "spk1")});
    const DuckRule waiting = rule({DuckTarget::sink(kA, "spk1")});
    addPatch({.id = kA, .name = "A", .sources = {mic("mic", served), mic("usb", waiting)}, .sinks = {device("spk1")}});
    coordinator.refresh(false);
    bus.set(0, 0.5f);
    EXPECT_EQ(Json::parse(coordinator.debugJSON()), Json::parse(fmt::format(R"({{"rules": [
        {{"rule": "{}", "slot": 0, "mic": "mic", "gain": 0.5, "unavailable": false}},
        {{"rule": "{}", "slot": 1, "mic": "usb", "gain": 1, "unavailable": true}}]}})",
                                                                           served.id.uuidString(),
                                                                           waiting.id.uuidString())));
}

}  // namespace
}  // namespace fw
