// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <chrono>
#include <functional>

#include "App/Ducking/DuckCoordinatorFixture.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Masks = DuckCoordinator::Masks;
using Category = FWLog::Category;

// An id that no patch here has. A sink target with it and the uid "spkB" must find nothing,
// although patch B has that output: a target is looked up inside its own patch, not by uid alone.
const UUID kNowhere = *UUID::fromString("C0000000-0000-4000-8000-00000000000C");

// Patch A: the microphone "mic", a line input and a program; outputs spk1 and spk2.
// Patch B: a program "music" and the device "guest"; output spkB.
class DuckCoordinatorMasks : public test::DuckCoordinatorTest {
protected:
    DuckCoordinatorMasks() {
        for (const char* uid : {"mic", "line", "guest"}) addDevice(inputDevice(uid));
        for (const char* uid : {"spk1", "spk2", "spkB"}) addDevice(outputDevice(uid));
    }

    // Adds A before B, and the tests rely on that order when they use patches[0] and patches[1].
    // `micKind` changes only the kind of the source that owns the rule; its uid stays "mic", so
    // the same rule can be tried on a program.
    void twoPatches(std::optional<DuckRule> micRule, PatchEndpoint::Kind micKind = Kind::device) {
        PatchEndpoint owner = mic("mic", std::move(micRule));
        owner.kind = micKind;
        addPatch({.id = kA,
                  .name = "A",
                  .sources = {owner, device("line"), program("org.example.player")},
                  .sinks = {device("spk1"), device("spk2")}});
        addPatch({.id = kB,
                  .name = "B",
                  .sources = {program("org.example.music"), device("guest")},
                  .sinks = {device("spkB")}});
    }
};

// A mask has one bit for each slot, so a lone rule in slot 0 gives 1 << 0 = 1 wherever it lowers
// something. An element no rule lowers has no entry, and neither does a patch without any. A
// whole-patch target spreads over the patch's sources, minus the microphone, and also sets
// patchBadge; it leaves the outputs alone.
TEST_F(DuckCoordinatorMasks, EachPatchGetsTheMasksOfWhatTheRulesLowerInIt) {
    const struct {
        const char* what;
        std::optional<DuckRule> rule;
        PatchEndpoint::Kind kind;
        std::map<UUID, Masks> masks;
    } cases[] = {
        {"an output", rule({DuckTarget::sink(kA, "spk1")}), Kind::device, {{kA, {.sinks = {{"spk1", 1}}}}}},
        {"a source in another patch",
         rule({DuckTarget::source(kB, "org.example.music")}),
         Kind::device,
         {{kB, {.sources = {{"org.example.music", 1}}}}}},
        {"its own patch: every source but the microphone, no output",
         rule({DuckTarget::patch(kA)}),
         Kind::device,
         {{kA, {.sources = {{"line", 1}, {"org.example.player", 1}}, .patchBadge = 1}}}},
        {"another whole patch",
         rule({DuckTarget::patch(kB)}),
         Kind::device,
         {{kB, {.sources = {{"org.example.music", 1}, {"guest", 1}}, .patchBadge = 1}}}},
        {"targets that are gone are left out, the rest kept in order",
         rule({DuckTarget::sink(kA, "gone"), DuckTarget::patch(kNowhere), DuckTarget::sink(kB, "spkB"),
               DuckTarget::source(kB, "gone"), DuckTarget::sink(kNowhere, "spkB")}),
         Kind::device,
         {{kB, {.sinks = {{"spkB", 1}}}}}},
        {"only itself: a microphone never lowers itself", rule({DuckTarget::source(kA, "mic")}), Kind::device, {}},
        {"only targets that are gone", rule({DuckTarget::sink(kA, "gone")}), Kind::device, {}},
        {"no targets", rule({}), Kind::device, {}},
        {"a rule switched off",
         [] {
             auto r = rule({DuckTarget::sink(kA, "spk1")});
             r.enabled = false;
             return r;
         }(),
         Kind::device,
         {}},
        {"a rule on a program", rule({DuckTarget::sink(kA, "spk1")}), Kind::app, {}},
        {"no rule", std::nullopt, Kind::device, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The rule of the previous round goes with its patch. Its slot has to be free again before
        // the next rule is placed, or that rule would land in slot 1 and its masks would read 2
        // instead of 1.
        patches.clear();
        twoPatches(c.rule, c.kind);
        coordinator.refresh(false);

        EXPECT_EQ(coordinator.masks(), c.masks);
        for (const auto& patch : patches) {
            // The masks are compared on both sides: as the coordinator reports them and as each
            // store received them. A patch without an expected entry must hold empty maps, so
            // masks left in the wrong store show up.
            const auto found = c.masks.find(patch->id());
            const Masks expected = found == c.masks.end() ? Masks{} : found->second;
            EXPECT_EQ(test::internals(*patch).externalSourceDucks(), expected.sources);
            EXPECT_EQ(test::internals(*patch).externalSinkDucks(), expected.sinks);
        }
        // Only a served rule holds a slot and keeps a sidechain on the microphone.
        const bool served = !c.masks.empty();
        EXPECT_EQ(coordinator.slotByRule().size(), served ? 1u : 0u);
        // Without a rule there is no id to ask for; a default UUID stands in and must find no
        // sidechain.
        EXPECT_EQ(coordinator.sidechain(c.rule ? c.rule->id : UUID()) != nullptr, served);
        EXPECT_EQ(coordinator.heartbeatPending(), served);
    }
}

// A patch that drops out of the masks still has to be told, or its store would go on lowering by
// the old bits. The rule here has one target in each patch, so either can vanish while the other
// remains.
TEST_F(DuckCoordinatorMasks, RemovedTargetsAndRulesClearTheirMasksAtTheNextRefresh) {
    const DuckRule r = rule({DuckTarget::sink(kB, "spkB"), DuckTarget::sink(kA, "spk2")});
    twoPatches(r);
    coordinator.refresh(false);
    ASSERT_EQ(coordinator.masks().size(), 2u);

    // The output of B goes: the rule keeps its other target and its slot.
    GraphStore& b = *patches[1];
    test::internals(b).setSinks({});
    coordinator.refresh(false);
    // B no longer appears in masks(), yet its store was handed an empty map.
    EXPECT_EQ(test::internals(b).externalSinkDucks(), (std::map<std::string, std::uint64_t>{}));
    EXPECT_EQ(coordinator.masks(), (std::map<UUID, Masks>{{kA, {.sinks = {{"spk2", 1}}}}}));
    EXPECT_EQ(coordinator.slotByRule().at(r.id), 0);

    // Patch A goes with the microphone: the rule is released and its slot reads 1.0 again.
    bus.set(0, 0.25f);
    // Destroys store A, the owner of the rule. B stays in the list, so the refresh works on a
    // shorter list, not an empty one.
    patches.erase(patches.begin());
    coordinator.refresh(false);
    EXPECT_THAT(coordinator.slotByRule(), IsEmpty());
    EXPECT_THAT(coordinator.masks(), IsEmpty());
    EXPECT_EQ(bus.gain(0), 1.0f);
    EXPECT_FALSE(coordinator.heartbeatPending());
}

// The edits build on one another, both in the stores and in `r`, so the cases depend on their
// order. An edit that alters which elements exist, their names or a rule must cause one walk of
// the patch list; faders, starting and stopping must cause none. There is no refresh inside the
// loop: the stores' change signals alone drive the coordinator.
TEST_F(DuckCoordinatorMasks, TheRulesArePlacedAnewOnEveryChangeOfWhatTheyReadAndOnNoOther) {
    addDevice(inputDevice("mic2"));
    addDevice(outputDevice("spk3"));
    DuckRule r = rule({DuckTarget::sink(kA, "spk1"), DuckTarget::patch(kB)});
    twoPatches(r);
    GraphStore& a = *patches[0];
    GraphStore& b = *patches[1];
    coordinator.refresh(false);
    const Masks lowerA{.sinks = {{"spk1", 1}}};
    // B is lowered as a whole, so its patchBadge stays 1 while its list of sources changes from
    // case to case.
    const auto lowerB = [](std::map<std::string, std::uint64_t> sources) {
        return Masks{.sources = std::move(sources), .patchBadge = 1};
    };
    const std::map<UUID, Masks> first{{kA, lowerA}, {kB, lowerB({{"org.example.music", 1}, {"guest", 1}})}};
    // The rule edited where it is: on the microphone's source, wherever that has moved.
    const auto withRule = [&](const std::function<void(DuckRule&)>& change) {
        change(r);
        const auto owner = std::find_if(a.sources().begin(), a.sources().end(),
                                        [](const PatchEndpoint& s) { return s.duckRule.has_value(); });
        ASSERT_NE(owner, a.sources().end());
        // The uid is passed as a copy, because the call edits the very list of sources that
        // `owner` points into.
        a.setDuckRule(std::string(owner->uid), r);
    };
    // Each case with whether the rules were placed anew, the masks after it, and the microphone whose
    // sidechain runs.
    const struct {
        const char* what;
        std::function<void()> edit;
        bool placed;
        // Two moves differ here. Replacing the output leaves the rule's target at "spk1", which no
        // longer exists, so A drops out until a target for "spk3" is added. Replacing the
        // microphone takes the rule along, and the sidechain follows to the new device.
        std::map<UUID, Masks> masks;
        const char* microphone;
    } cases[] = {
        {"a fader on a lowered source", [&] { b.setSourceGain("guest", 0.5f); }, false, first, "mic"},
        {"a fader on the microphone", [&] { a.setSourceGain("mic", 0.5f); }, false, first, "mic"},
        {"a fader on the lowered output", [&] { a.setSinkMixGain("spk1", 0.5f); }, false, first, "mic"},
        {"the microphone's patch started", [&] { start(a); }, false, first, "mic"},
        {"and stopped", [&] { a.stop(); }, false, first, "mic"},
        {"the patch renamed", [&] { a.setName("Stream"); }, true, first, "mic"},
        {"the rule's threshold", [&] { withRule([](DuckRule& x) { x.thresholdDb = -40; }); }, true, first, "mic"},
        {"a source added to the lowered patch",
         [&] { b.addSource("mic2"); },
         true,
         {{kA, lowerA}, {kB, lowerB({{"org.example.music", 1}, {"guest", 1}, {"mic2", 1}})}},
         "mic"},
        {"a lowered source removed",
         [&] { b.removeSource("guest"); },
         true,
         {{kA, lowerA}, {kB, lowerB({{"org.example.music", 1}, {"mic2", 1}})}},
         "mic"},
        {"the lowered output moved to another device",
         [&] { a.replaceSink("spk1", "spk3"); },
         true,
         {{kB, lowerB({{"org.example.music", 1}, {"mic2", 1}})}},
         "mic"},
        {"the microphone moved to another device",
         [&] { a.replaceSource("mic", "guest"); },
         true,
         {{kB, lowerB({{"org.example.music", 1}, {"mic2", 1}})}},
         "guest"},
        {"a target added to the rule",
         [&] { withRule([](DuckRule& x) { x.targets.push_back(DuckTarget::sink(kA, "spk3")); }); },
         true,
         {{kA, {.sinks = {{"spk3", 1}}}}, {kB, lowerB({{"org.example.music", 1}, {"mic2", 1}})}},
         "guest"},
        {"the rule switched off", [&] { withRule([](DuckRule& x) { x.enabled = false; }); }, true, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = walks;
        c.edit();
        // Compares for exactly one walk, so an edit that placed the rules twice would fail as well
        // as one that was missed.
        EXPECT_EQ(walks - before, c.placed ? 1 : 0);
        EXPECT_EQ(coordinator.masks(), c.masks);
        // Read from the store of B, to see that the new masks were handed over during the edit and
        // not merely computed.
        EXPECT_EQ(test::internals(b).externalSourceDucks(),
                  c.masks.contains(kB) ? c.masks.at(kB).sources : Masks{}.sources);
        const DuckSidechain* sidechain = coordinator.sidechain(r.id);
        // The empty string stands for no sidechain, which is what the last case expects once the
        // rule is off.
        EXPECT_EQ(sidechain ? sidechain->deviceUID() : "", c.microphone);
    }
}

// Microphones m0…m3, each in patch A with an output "spk1".
class DuckCoordinatorSlots : public test::DuckCoordinatorTest {
protected:
    DuckCoordinatorSlots() {
        for (const char* uid : {"m0", "m1", "m2", "m3"}) addDevice(inputDevice(uid));
        addDevice(outputDevice("spk1"));
        addPatch({.id = kA, .name = "A", .sources = {device("m0"), device("m1"), device("m2"), device("m3")},
                  .sinks = {device("spk1")}});
    }

    GraphStore& a() { return *patches[0]; }
    // Goes through the store's own setter, whose change signal reaches the coordinator, so no
    // refresh is needed after it. Passing std::nullopt takes the rule away.
    void setRule(const std::string& uid, std::optional<DuckRule> r) { a().setDuckRule(uid, std::move(r)); }
};

// Slots are stable because the masks in the stores and the gains on the bus both refer to a rule
// by its slot number. A new rule takes the lowest free slot, and a slot is freed when its rule is
// switched off or removed.
TEST_F(DuckCoordinatorSlots, ARuleKeepsItsSlotAndSidechainAndAFreedSlotGoesToTheNextNewRule) {
    std::vector<DuckRule> rules;
    for (int i = 0; i < 3; ++i) {
        rules.push_back(rule({DuckTarget::sink(kA, "spk1")}));
        setRule("m" + std::to_string(i), rules.back());  // each edit is told to the coordinator
    }
    for (int i = 0; i < 3; ++i) EXPECT_EQ(coordinator.slotByRule().at(rules[i].id), i);
    // Three rules in slots 0, 1 and 2 lower the same output: 1 | 2 | 4 = 7, or 0b111.
    EXPECT_EQ(coordinator.masks().at(kA).sinks.at("spk1"), 0b111u);
    const DuckSidechain* first = coordinator.sidechain(rules[0].id);

    // An unrelated edit and a threshold change leave the slot and the running sidechain alone.
    a().setName("A2");
    DuckRule louder = rules[0];
    louder.thresholdDb = -20;
    setRule("m0", louder);
    // The same pointer as before: the new threshold reaches the running sidechain without its
    // being replaced.
    EXPECT_EQ(coordinator.sidechain(rules[0].id), first);
    EXPECT_EQ(coordinator.slotByRule().at(rules[0].id), 0);

    // Slot 1 freed by switching the rule off; the next new rule takes it, not slot 3.
    bus.set(1, 0.25f);
    DuckRule off = rules[1];
    off.enabled = false;
    setRule("m1", off);
    EXPECT_FALSE(coordinator.slotByRule().contains(rules[1].id));
    EXPECT_FALSE(coordinator.ownerBySlot().contains(1));
    EXPECT_EQ(bus.gain(1), 1.0f);
    const DuckRule fourth = rule({DuckTarget::sink(kA, "spk1")});
    setRule("m3", fourth);
    // Slots 0 and 2 are held, so the gap at 1 comes before the unused slot 3.
    EXPECT_EQ(coordinator.slotByRule().at(fourth.id), 1);
    EXPECT_EQ(coordinator.ownerBySlot().at(1), (DuckCoordinator::Owner{kA, "m3", "m3"}));

    // The same rule on another microphone keeps its slot on a new sidechain there.
    setRule("m3", std::nullopt);
    setRule("m1", fourth);
    ASSERT_TRUE(coordinator.sidechain(fourth.id));
    EXPECT_EQ(coordinator.sidechain(fourth.id)->deviceUID(), "m1");
    EXPECT_EQ(coordinator.slotByRule().at(fourth.id), 1);
}

// Slots and sidechains are looked up by rule id, so two rules with one id cannot both be served.
// The first in the order of the sources wins: "m0" stays the owner of slot 0, and "m1" gets
// neither a slot nor a sidechain.
TEST_F(DuckCoordinatorSlots, ASecondRuleOfTheSameIDIsSkippedWithAWarning) {
    const DuckRule r = rule({DuckTarget::sink(kA, "spk1")});
    setRule("m0", r);
    log.clear();
    setRule("m1", r);
    EXPECT_THAT(log.lines(Category::graph),
                ElementsAre("warn Absenken: Regel-ID " + r.id.uuidString() + " doppelt — zweite Regel übersprungen"));
    EXPECT_EQ(coordinator.ownerBySlot().at(0).uid, "m0");
    EXPECT_EQ(coordinator.slotByRule().size(), 1u);
}

// The limit follows from the masks, which are 64-bit with one bit for each slot. Rules are placed
// in the order of the sources, so rule i gets slot i for 0 to 63 and the 65th, ids[64], is left
// over.
TEST_F(DuckCoordinatorSlots, BeyondSixtyFourRulesARuleGetsNoSlotAndSaysSoAtEveryRefresh) {
    // 65 microphones that are not plugged in: each rule holds a slot all the same.
    std::vector<PatchEndpoint> mics;
    std::vector<UUID> ids;
    for (int i = 0; i < 65; ++i) {
        ids.push_back(UUID::random());
        mics.push_back(mic("usb-" + std::to_string(i), rule({DuckTarget::sink(kA, "spk1")}, ids.back())));
    }
    test::internals(a()).setSources(mics);
    log.clear();
    coordinator.refresh(false);
    const std::string warning = "warn Absenken: mehr als 64 Regeln — Regel " + ids[64].uuidString() + " ignoriert";
    EXPECT_THAT(log.lines(Category::graph), ElementsAre(warning));
    EXPECT_EQ(coordinator.slotByRule().size(), 64u);
    EXPECT_FALSE(coordinator.slotByRule().contains(ids[64]));
    // "Unavailable" is for rules that hold a slot but whose microphone is absent. The rule without
    // a slot is not listed there, although its microphone is absent too.
    EXPECT_FALSE(coordinator.unavailable().contains(ids[64]));

    log.clear();
    coordinator.refresh(false);
    EXPECT_THAT(log.lines(Category::graph), ElementsAre(warning));

    // A rule goes; the next refresh serves the one that waited, in the freed slot.
    mics.erase(mics.begin() + 10);
    test::internals(a()).setSources(mics);
    log.clear();
    coordinator.refresh(false);
    EXPECT_THAT(log.lines(Category::graph), IsEmpty());
    EXPECT_EQ(coordinator.slotByRule().at(ids[64]), 10);
}

// The revision tells listeners that the catalogue or the set of unavailable rules may read
// differently now, so gains and thresholds leave it alone. The cases run in order on the same
// patch.
TEST_F(DuckCoordinatorSlots, RevisionRisesWhenTheCatalogueOrTheUnavailableRulesChange) {
    const DuckRule r = rule({DuckTarget::sink(kA, "spk1")});
    setRule("m0", r);
    int raised = 0;
    const auto subscription = coordinator.revisionChanged.connect([&](int) { ++raised; });
    using Edit = std::function<void()>;
    const struct {
        const char* what;
        Edit edit;
        int raises;
    } cases[] = {
        {"a refresh with nothing changed", [&] { coordinator.refresh(false); }, 0},
        {"a gain", [&] { a().setSourceGain("m1", 0.5f); }, 0},
        {"a rule's threshold", [&] { setRule("m0", [&] { auto x = r; x.thresholdDb = -40; return x; }()); }, 0},
        {"a patch's name", [&] { a().setName("Stream"); }, 1},
        {"a source removed", [&] { a().removeSource("m3"); }, 1},
        {"a sink's name", [&] {
             auto sinks = a().sinks();
             sinks[0].displayName = "Boxen";
             test::internals(a()).setSinks(sinks);
             coordinator.refresh(false);
         }, 1},
        {"the microphone moves to a device that is not there", [&] {
             auto sources = a().sources();
             sources[0].uid = "usb-mic";
             test::internals(a()).setSources(sources);
             coordinator.refresh(false);
         }, 1},
        {"another refresh of the unavailable rule", [&] { coordinator.refresh(false); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        raised = 0;
        const int before = coordinator.revision();
        c.edit();
        EXPECT_EQ(raised, c.raises);
        // The number must move in step with the signal, so a listener that compares revisions and
        // one that counts signals agree.
        EXPECT_EQ(coordinator.revision(), before + c.raises);
    }
    EXPECT_EQ(coordinator.unavailable().at(r.id), "usb-mic");
}

// A missing list is not an empty one. With std::nullopt the coordinator leaves its slots and
// revision as they are; taken as an empty list, the same refresh would release the rule, whose
// source is already gone from the store.
TEST_F(DuckCoordinatorSlots, WithoutADeviceStoreNothingHappens) {
    setRule("m0", rule({DuckTarget::sink(kA, "spk1")}));
    devicesGone = true;
    const int revision = coordinator.revision();
    test::internals(a()).setSources({});
    coordinator.refresh(false);
    EXPECT_EQ(coordinator.slotByRule().size(), 1u);
    EXPECT_EQ(coordinator.revision(), revision);
    EXPECT_THAT(coordinator.catalog(kA, "m0"), IsEmpty());
}

// The heartbeat on its own, measured on the bus: a microphone missing at launch, plugged in, unplugged.
TEST_F(DuckCoordinatorSlots, TheHeartbeatRetriesMissingMicrophonesAndDropsVanishedOnes) {
    SimulatedDeviceSpec usb = inputDevice("usb");
    const DuckRule r = rule({DuckTarget::sink(kA, "spk1")});
    test::internals(a()).setSources({mic("usb", r)});
    coordinator.refresh(false);
    EXPECT_EQ(coordinator.unavailable().at(r.id), "usb");
    EXPECT_EQ(coordinator.slotByRule().at(r.id), 0);
    EXPECT_THAT(coordinator.masks(), IsEmpty());
    EXPECT_TRUE(coordinator.heartbeatPending());

    // Plugged in 1 s after the last beat: served at the next one, 2 s later, and revision rises once.
    VirtualTime::advance(4s);
    EXPECT_TRUE(coordinator.unavailable().contains(r.id));
    addDevice(usb);
    hardware.setInputSignal("usb", SimulatedSignal::sine(300, 0.3f));
    // Read after the device is plugged in, so the single rise counted below belongs to the beat
    // that starts serving the rule.
    const int revision = coordinator.revision();
    // Reaches 5.9 s, just short of the beat at 6 s; the 200 ms that follow step over it.
    VirtualTime::advance(1900ms);
    EXPECT_TRUE(coordinator.unavailable().contains(r.id));
    VirtualTime::advance(200ms);
    EXPECT_THAT(coordinator.unavailable(), IsEmpty());
    EXPECT_EQ(coordinator.revision(), revision + 1);
    EXPECT_EQ(coordinator.masks().at(kA).sinks.at("spk1"), 1u);
    VirtualTime::advance(300ms);
    // An amplitude of 0.3 peaks at about −10.5 dB, well over the −32 dB threshold. Full lowering
    // by 18 dB is a gain of about 0.126, and with a 20 ms attack 300 ms is ample time to fall
    // below 0.2.
    EXPECT_LT(bus.gain(0), 0.2f);

    // Unplugged: the slot is back at 1.0 by the next beat and the rule waits for its microphone.
    ASSERT_TRUE(hardware.removeDevice("usb"));
    // One whole interval, so a beat falls inside it: from 6.4 s to 9.4 s, with the beat at 9 s.
    VirtualTime::advance(3s);
    EXPECT_EQ(bus.gain(0), 1.0f);
    EXPECT_EQ(coordinator.sidechain(r.id), nullptr);
    EXPECT_EQ(coordinator.unavailable().at(r.id), "usb");
    EXPECT_THAT(coordinator.masks(), IsEmpty());

    // No rule left: no heartbeat.
    test::internals(a()).setSources({});
    coordinator.refresh(false);
    // With no rule holding a slot there is no microphone to watch or to retry, so the timer must
    // not be left running.
    EXPECT_FALSE(coordinator.heartbeatPending());
}

}  // namespace
}  // namespace fw
