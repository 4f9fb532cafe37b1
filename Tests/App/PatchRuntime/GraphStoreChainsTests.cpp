// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "App/PatchModel/CuratedFilters.hpp"
#include "App/Support/GraphStoreFixture.hpp"
#include "Support/Audio/ClickEnergy.hpp"
#include "FerrowaveCore/Units/BuiltIn/BuiltInAudioUnits.hpp"
#include "FerrowaveCore/Units/BuiltIn/EqualizerAU.hpp"
#include "FerrowaveCore/Units/PluginCrashGuard.hpp"
#include "Foundation/UserDefaults.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Category = FWLog::Category;
using Sound = AppSoundFeedback::Event;

// Fixed ids let sources, routes and separately installed chains name the same chain. fromString
// gives an optional-like result that is dereferenced at once, so both literals have to stay
// well-formed.
const UUID kChain = *UUID::fromString("6F1C2A7E-0000-4000-8000-0000000000C1");
const UUID kOther = *UUID::fromString("6F1C2A7E-0000-4000-8000-0000000000C2");

// The type codes come from EqualizerAU itself, so the descriptor finds the registered built-in
// unit. The name reappears in the rebuild reason "Effekt geladen: Equalizer", which a test
// compares word for word.
const AudioUnitDescriptor kEqualizer{"Equalizer", fourCharCode("aufx"), fourCharCode(EqualizerAU::subTypeCode),
                                     fourCharCode(EqualizerAU::manufacturerCode), "Ferrowave"};

// Takes a ratio of amplitudes, hence the factor 20: half the level is about -6 dB, a quarter about
// -12 dB. Full silence gives minus infinity, which still passes a check such as "below -50".
float decibels(float ratio) { return 20 * std::log10(ratio); }

// A microphone playing a 1 kHz sine into a chain, and two speakers; the built-in and platform units
// registered as at launch.
class GraphStoreChains : public test::GraphStoreTest {
protected:
    GraphStoreChains() {
        registerBuiltInAudioUnits();
        addDevice(inputDevice("mic"));
        addDevice(outputDevice("spkA"));
        addDevice(outputDevice("spkB"));
        // The tone's peak is 0.5 and its unprocessed level is what the tests compare with
        // kSineRMS. A gain of 0.5 in the chain brings the peak to 0.25, the value the click test
        // calculates with.
        hardware.setInputSignal("mic", SimulatedSignal::sine(1000, 0.5f));
    }

    // Returns a store that is not started yet, with the microphone feeding kChain and `slots`
    // already in that chain. The stored patch holds no chain; setChains supplies it under the id
    // the microphone names.
    std::unique_ptr<GraphStore> patch(std::vector<FilterSlot> slots = {}) {
        PatchEndpoint mic = device("mic");
        mic.chainID = kChain;
        auto store = makeStore(PatchConfig{.name = "P", .sources = {mic}, .sinks = {device("spkA")}});
        // Slots with units loaded already: a configuration holds only their state.
        test::internals(*store).setChains({FilterChain{.id = kChain, .name = "Kette", .slots = std::move(slots)}});
        showDevices(*store);
        // Hooked up last, so that installing the chain and showing the devices are not counted as
        // mutations. The callback holds the fixture's `this`, so a store must not outlive its
        // test.
        store->setOnMutation([this] { ++mutations; });
        return store;
    }

    // Looks at the first chain alone, which must hold at least one slot. Callers copy the id out
    // straight after adding a filter, before a later change to the chain can move the slot.
    static const FilterSlot& lastSlot(const GraphStore& store) { return store.chains()[0].slots.back(); }
    // Asks the audio unit for its own flag rather than the slot for its switch, so it shows what
    // the unit was really told. The slot needs a loaded unit; an empty pointer would be
    // dereferenced here.
    static bool bypassed(const FilterSlot& slot) { return slot.unit->audioUnit()->shouldBypassEffect(); }

    // Calls of the store's mutation callback, which stand for saves. Tests compare differences,
    // because earlier steps may have counted already.
    int mutations = 0;
};

// Follows one patch through a whole session: filters are added while it plays, adjusted, bypassed
// and removed, then the snapshot is restored into a second store. The levels build on each other,
// with the equaliser's -12 dB as the base that later steps return to.
TEST_F(GraphStoreChains, FiltersAddedToARunningChainLoadInTheBackgroundAreHeardAndSnapshotIntoTheSamePatch) {
    auto store = patch();
    start(*store);
    ASSERT_TRUE(store->isRunning());
    EXPECT_NEAR(level("spkA", 0), kSineRMS, 2e-3f);

    // The equaliser loads in the background; once it has, the patch rebuilds with it in the chain.
    log.clear();
    // The slot joins the chain at once and has an id, but no unit until the background load is
    // done. The checks before time advances pin down that in-between state.
    store->addFilter(kEqualizer, kChain);
    const UUID eq = lastSlot(*store).id;
    EXPECT_FALSE(lastSlot(*store).unit);
    EXPECT_TRUE(test::internals(*store).loadingUnitIDs().contains(eq));
    VirtualTime::advance(400ms);
    ASSERT_TRUE(store->effectUnit(eq));
    EXPECT_THAT(rebuildReasons(), ElementsAre("Effekt geladen: Equalizer"));
    EXPECT_THAT(test::internals(*store).loadingUnitIDs(), IsEmpty());
    auto* equalizer = dynamic_cast<EqualizerAU*>(store->effectUnit(eq)->audioUnit().get());
    ASSERT_TRUE(equalizer);
    // The band sits exactly on the 1 kHz tone, so the measured level falls by the band's full
    // gain: -12 dB is a ratio of about 0.25. The bands are set on the unit itself, past the store,
    // so the snapshot later has to fetch them from the unit's state.
    equalizer->setBands({EQBand{.frequency = 1000, .gainDB = -12, .q = 1}});
    VirtualTime::advance(200ms);
    EXPECT_NEAR(decibels(level("spkA", 0) / kSineRMS), -12, 0.5f);

    // Switches, holds and parameter writes reach the running units without a rebuild.
    store->setFilterEnabled(eq, false);
    VirtualTime::advance(200ms);
    EXPECT_NEAR(level("spkA", 0), kSineRMS, 2e-3f);
    store->setFilterEnabled(eq, true);

    // This filter and the high-pass are both added before time advances, and the log gains a
    // single further rebuild, the one named after the high-pass.
    store->addCuratedFilter(CuratedFilters::klangfarbe(), kChain);
    const UUID voice = lastSlot(*store).id;
    store->addFilter(AudioUnitDescriptor::highPass(), kChain);
    const UUID highPass = lastSlot(*store).id;
    VirtualTime::advance(400ms);
    EXPECT_THAT(rebuildReasons(), ElementsAre("Effekt geladen: Equalizer", "Effekt geladen: High-Pass"));
    // The level still contains the equaliser's -12 dB, so anything above -10.5 dB means the voice
    // EQ adds more than 1.5 dB. Setting its macro to 0 has to bring back exactly the -12 dB.
    const float lifted = decibels(level("spkA", 0) / kSineRMS);
    EXPECT_GT(lifted, -12 + 1.5f);  // the voice EQ's starting curve lifts 1 kHz
    EXPECT_TRUE(store->setFilterParameter(voice, "macro", 0));
    VirtualTime::advance(200ms);
    EXPECT_NEAR(decibels(level("spkA", 0) / kSineRMS), -12, 0.5f);

    // A value beyond the range is accepted and clamped: 30000 is stored as 24000. With its corner
    // that high, the high-pass removes nearly all of the 1 kHz tone.
    EXPECT_TRUE(store->setFilterParameter(highPass, "0", 30000));
    EXPECT_EQ(store->filterParameterValue(highPass, "0"), 24000);
    VirtualTime::advance(200ms);
    EXPECT_LT(decibels(level("spkA", 0) / kSineRMS), -50);
    // Holding the bypass takes the high-pass out of the sound while it lasts, so the level is the
    // equaliser's -12 dB again; letting go brings the cut back.
    store->holdBypass(highPass, true);
    VirtualTime::advance(200ms);
    EXPECT_NEAR(decibels(level("spkA", 0) / kSineRMS), -12, 0.5f);
    store->holdBypass(highPass, false);
    VirtualTime::advance(200ms);
    EXPECT_LT(decibels(level("spkA", 0) / kSineRMS), -50);
    // Still the two rebuilds from loading: the switches, holds and parameter writes since then
    // added none.
    EXPECT_EQ(rebuildReasons().size(), 2u);

    // Removing a loaded filter unhooks it from the running chain.
    const auto unit = store->effectUnit(highPass);
    // The unit was fetched beforehand because the slot is gone after this call. It is needed to
    // check that the editor closed is the one of this very unit.
    store->removeFilter(highPass);
    VirtualTime::advance(200ms);
    EXPECT_NEAR(decibels(level("spkA", 0) / kSineRMS), -12, 0.5f);
    EXPECT_EQ(rebuildReasons().size(), 2u);
    EXPECT_EQ(log.messages(Category::graph).back(), "Filter live ausgehängt — kein Rebuild");
    EXPECT_THAT(editors.closed, ElementsAre(unit));

    // The snapshot, stored and read back, rebuilds the same patch: the equaliser's bands travel in its
    // state, the voice EQ keeps its knob.
    const PatchConfig stored = Json(store->snapshot()).get<PatchConfig>();
    // The snapshot was taken before this stop, so it records a running patch, and the restored
    // store therefore offers to resume. The first store is destroyed before the second one is made
    // for the same devices.
    store->stop();
    store.reset();
    EXPECT_TRUE(stored.running);
    ASSERT_EQ(stored.chains.size(), 1u);
    // The equaliser and the voice EQ; the high-pass was removed before the snapshot.
    ASSERT_EQ(stored.chains[0].filters.size(), 2u);
    EXPECT_EQ(stored.chains[0].filters[1].curatedID, "fw.klangfarbe");
    auto restored = makeStore(stored);
    showDevices(*restored);
    EXPECT_TRUE(restored->shouldAutoResume());
    // Loads the stored units before the start, so that the chain is complete from the first sound
    // and the level can be checked without waiting for background loads.
    test::internals(*restored).loadPendingUnits();
    start(*restored);
    ASSERT_TRUE(restored->isRunning());
    EXPECT_NEAR(decibels(level("spkA", 0) / kSineRMS), -12, 0.5f);
    // The id taken from the first store still finds the filter: slot ids survive storing and
    // restoring.
    EXPECT_EQ(restored->filterParameterValue(voice, "macro"), 0);
}

// Builds one slot of each kind (curated, plain, and one with an unknown curated id) and sends
// valid and invalid writes to them. A write counts as accepted when the call returns true, saves
// once and can be read back.
TEST_F(GraphStoreChains, ParameterWritesAcceptOnlyWhatTheSlotTakes) {
    auto store = patch();
    store->addCuratedFilter(CuratedFilters::schutz(), kChain);
    const UUID curated = lastSlot(*store).id;
    store->addFilter(AudioUnitDescriptor::highPass(), kChain);
    const UUID plain = lastSlot(*store).id;
    // A curated id no table entry has: an ordinary filter.
    store->addFilter(AudioUnitDescriptor::highPass(), kChain);
    // This is the third slot, index 2, which is the one given the unknown curated id below. Adding
    // another filter before it would shift that index.
    const UUID stray = lastSlot(*store).id;
    auto chains = store->chains();
    chains[0].slots[2].curatedID = "fw.gibtsnicht";
    test::internals(*store).setChains(chains);
    store->addFilter(AudioUnitDescriptor::highPass(), kChain);
    const UUID notLoaded = lastSlot(*store).id;
    EXPECT_FALSE(store->setFilterParameter(notLoaded, "0", 100));  // still loading
    // Finishes the loads still under way; the table below needs units in its three slots. The
    // extra slot has served its purpose and goes.
    VirtualTime::runPending();
    store->removeFilter(notLoaded);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The rows share the same units and run in order. The two rows expecting 80 read the
    // high-pass's value from before any write, so they must come before the range rows. The last
    // macro row asks for 3 and leaves the knob at 1, the full position that the density check
    // after the loop relies on.
    const struct {
        const char* what;
        UUID slot;
        std::string parameter;
        float value;
        bool written;
        std::optional<float> readBack;
    } cases[] = {
        {"NaN", plain, "0", nan, false, 80},
        {"infinite", plain, "0", -inf, false, 80},
        {"macro on a plain slot", plain, "macro", 0.5f, false, std::nullopt},
        {"an address that is no number", plain, "cutoff", 100, false, std::nullopt},
        {"an address the unit lacks", plain, "7", 100, false, std::nullopt},
        {"above the range", plain, "0", 50000, true, 24000},
        {"below the range", plain, "0", 5, true, 10},
        {"within the range", plain, "1", 6, true, 6},
        {"an unknown curated id takes addresses", stray, "0", 200, true, 200},
        {"an address on a curated slot", curated, "2", 3, false, std::nullopt},
        {"Macro in other case", curated, "Macro", 0.5f, false, std::nullopt},
        {"macro below its range", curated, "macro", -0.5f, true, 0},
        {"macro", curated, "macro", 0.25f, true, 0.25f},
        {"macro above its range", curated, "macro", 3, true, 1},
        {"no such slot", UUID::random(), "0", 100, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = mutations;
        EXPECT_EQ(store->setFilterParameter(c.slot, c.parameter, c.value), c.written);
        // A clamped write saves once like any other; a refused one must not save at all.
        EXPECT_EQ(mutations - before, c.written ? 1 : 0);
        if (c.readBack) {
            // A curated slot is read through its knob whatever the row wrote, since it does not
            // answer to addresses.
            const std::string read = c.slot == curated ? "macro" : c.parameter;
            ASSERT_TRUE(store->filterParameterValue(c.slot, read));
            EXPECT_NEAR(*store->filterParameterValue(c.slot, read), *c.readBack, 1e-5f);
        } else if (c.written == false && c.slot != plain) {
            // What such a slot refuses to write it does not report either: an address on a curated
            // slot, the wrong case, or a slot that does not exist.
            EXPECT_EQ(store->filterParameterValue(c.slot, c.parameter), std::nullopt);
        }
    }
    // The knob writes its curve as it is: 12 dB of limiter density at full position.
    EXPECT_EQ(store->effectUnit(curated)->audioUnit()->parameterTree()->parameterWithAddress(2)->value(), 12);
}

// A unit is bypassed when the patch is bypassed, its chain is off or its own switch is off.
// Holding a filter overrides its own switch alone, while holding the bypass always silences the
// effect. Both must leave stored state untouched and return to the rule on release.
TEST_F(GraphStoreChains, SwitchesAndHoldsFollowTheBypassRule) {
    auto store = patch({gainSlot(1), gainSlot(1)});
    const UUID slot = store->chains()[0].slots[0].id;
    const UUID sibling = store->chains()[0].slots[1].id;
    // Take the row false, true, false: only the slot is off, so the rule bypasses it, and holding
    // the filter lets it be heard. In false, false, true the chain is off, and holding the filter
    // changes nothing.
    const struct {
        bool patchBypassed, chainOn, slotOn;
        bool ruled, heldFilter, heldBypass;
    } cases[] = {
        {false, true, true, false, false, true},  {false, true, false, true, false, true},
        {false, false, true, true, true, true},   {false, false, false, true, true, true},
        {true, true, true, true, true, true},     {true, true, false, true, true, true},
    };
    // Each row sets all three switches, so no row depends on what the one before left behind.
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.patchBypassed << c.chainOn << c.slotOn);
        store->setIsBypassed(c.patchBypassed);
        store->setChainEnabled(kChain, c.chainOn);
        store->setFilterEnabled(slot, c.slotOn);
        EXPECT_EQ(bypassed(store->chains()[0].slots[0]), c.ruled);
        // The sibling's own switch stays on throughout the loop, so patch and chain alone decide
        // its bypass.
        EXPECT_EQ(bypassed(store->chains()[0].slots[1]), c.patchBypassed || !c.chainOn);

        const int before = mutations;
        // A copy taken before the holds, to show afterwards that they reached the unit without
        // changing the chain's data.
        const auto chains = store->chains();
        store->holdFilter(slot, true);
        EXPECT_EQ(bypassed(store->chains()[0].slots[0]), c.heldFilter);
        store->holdFilter(slot, false);
        EXPECT_EQ(bypassed(store->chains()[0].slots[0]), c.ruled);
        store->holdBypass(slot, true);
        EXPECT_EQ(bypassed(store->chains()[0].slots[0]), c.heldBypass);
        store->holdBypass(slot, false);
        EXPECT_EQ(bypassed(store->chains()[0].slots[0]), c.ruled);
        EXPECT_EQ(bypassed(store->chains()[0].slots[1]), c.patchBypassed || !c.chainOn);  // one unit only
        EXPECT_EQ(mutations, before);
        EXPECT_EQ(store->chains(), chains);
    }

    // A switch that changes nothing saves nothing; toggles flip.
    store->setIsBypassed(false);
    // Counted from here, after the patch bypass has been lifted. The next four calls either set a
    // switch to the value it has or name an unknown id.
    const int before = mutations;
    store->setFilterEnabled(slot, store->chains()[0].slots[0].enabled);
    store->setChainEnabled(kChain, store->chains()[0].enabled);
    store->setFilterEnabled(UUID::random(), false);
    store->toggleChainEnabled(UUID::random());
    EXPECT_EQ(mutations, before);
    store->toggleFilter(sibling);
    store->toggleChainEnabled(kChain);
    EXPECT_FALSE(store->chains()[0].slots[1].enabled);
    EXPECT_EQ(store->chains()[0].enabled, false);
    EXPECT_EQ(mutations, before + 2);
}

// Runs each move on a fresh a, b, c while the patch plays. Moving changes and saves the order but
// does not touch the engine; commitFilterOrder is the separate step that does.
TEST_F(GraphStoreChains, MovingAFilterReordersTheChainInOneSavedChangeAndLeavesTheEngineAlone) {
    auto store = patch({gainSlot(1), gainSlot(1), gainSlot(1)});
    std::vector<UUID> ids;
    for (const auto& slot : store->chains()[0].slots) ids.push_back(slot.id);
    const UUID a = ids[0], b = ids[1], c = ids[2];
    const auto original = store->chains()[0].slots;
    // `to` is a gap in the list as it stands before the move, from 0 to its size. Moving 0 to 3
    // puts a behind c, giving b, c, a; moving 0 to 2 puts it in front of c, giving b, a, c. So 1
    // to 2 names the gap just behind b and leaves b where it is.
    const struct {
        std::size_t from, to;
        std::vector<UUID> order;
    } cases[] = {
        {0, 3, {b, c, a}}, {2, 0, {c, a, b}}, {0, 2, {b, a, c}}, {1, 0, {b, a, c}},
        // Onto itself, just before itself, or out of range: nothing changes.
        {1, 1, {a, b, c}}, {1, 2, {a, b, c}}, {3, 0, {a, b, c}}, {0, 4, {a, b, c}},
    };
    start(*store);
    log.clear();
    for (const auto& step : cases) {
        SCOPED_TRACE(::testing::Message() << step.from << " → " << step.to);
        // Restores the original order before the count is taken, so the reset is not mistaken for
        // the move's own save.
        test::internals(*store).setChains({FilterChain{.id = kChain, .name = "Kette", .slots = original}});
        const int before = mutations;
        int told = 0;
        const auto changes = store->changed.connect([&](const PatchChange&) { ++told; });
        store->moveFilter(kChain, step.from, step.to);
        std::vector<UUID> order;
        for (const auto& slot : store->chains()[0].slots) order.push_back(slot.id);
        EXPECT_EQ(order, step.order);
        // `ids` is the original order, so a row that expects it must neither notify nor save; the
        // others do each exactly once.
        const bool moved = step.order != ids;
        EXPECT_EQ(told, moved ? 1 : 0);
        EXPECT_EQ(mutations, before + (moved ? 1 : 0));
    }
    // An unknown chain is ignored. The check after it covers all the moves above: none of them
    // rebuilt the running engine.
    store->moveFilter(UUID::random(), 0, 2);
    EXPECT_THAT(rebuildReasons(), IsEmpty());

    // The gesture's end hands the new order to the running engine; a stopped patch stays stopped.
    store->commitFilterOrder();
    EXPECT_THAT(rebuildReasons(), ElementsAre("Filter-Reihenfolge committed"));
    store->stop();
    log.clear();
    store->commitFilterOrder();
    EXPECT_FALSE(store->isRunning());
    EXPECT_THAT(rebuildReasons(), IsEmpty());
}

TEST_F(GraphStoreChains, ANewFilterOrderTakenByTheRunningEngineFadesWithoutAClick) {
    // Two gains in a running chain: the reorder is rebuilt once, as the drawer's drop does, and the
    // speaker hears no step larger than twice the tone's own and only the short gap of the fades.
    auto store = patch({gainSlot(0.5f), gainSlot(1)});
    start(*store);
    ASSERT_NEAR(level("spkA", 0), kSineRMS * 0.5f, 2e-3f);
    const auto first = store->chains()[0].slots[0].unit;
    // Starts 4800 frames, 0.1 s at 48 kHz, before the reorder, so the recording holds steady tone,
    // the change and the tone after it.
    const std::int64_t from = hardware.currentFrame("spkA") - 4800;
    // Moves the first gain behind the second. The product of the two is 0.5 in either order, so
    // the level before and after must match and any disturbance comes from the switch-over.
    store->moveFilter(kChain, 0, 2);
    store->commitFilterOrder();
    VirtualTime::advance(2s);
    // Proves that the engine really took the new order. Without it, a reorder that never arrived
    // would pass the click checks below.
    ASSERT_EQ(store->engine()->effectUnits().back(), first);

    const auto played = hardware.recentOutput("spkA", 0, static_cast<std::size_t>(hardware.currentFrame("spkA") - from));
    // The largest difference between neighbouring samples of a sine of peak A is
    // 2·A·sin(π·f/rate). For 0.25 at 1000 Hz and 48000 Hz that is about 0.033, so the limit below
    // is about 0.065.
    const float toneStep = 2 * 0.25f * std::sin(std::numbers::pi_v<float> * 1000 / 48000);
    std::size_t gap = 0, run = 0;
    // `run` counts neighbouring samples below 0.001 and drops to 0 at the first louder one; `gap`
    // keeps the longest run. The tone's own zero crossings hardly count, as its samples there lie
    // about 0.033 apart.
    for (const float sample : played) gap = std::max(gap, run = std::abs(sample) < 1e-3f ? run + 1 : 0);
    const float step = test::largestStep(played);
    RecordProperty("largestStepOverTone", std::to_string(step / toneStep));
    RecordProperty("gapMs", std::to_string(gap / 48.0));
    EXPECT_LE(step, 2 * toneStep) << step / toneStep << "x the tone's step";
    EXPECT_LT(gap, 1680u);  // 35 ms: the old engine's fade, a cycle of silence, the new one's start
    EXPECT_NEAR(level("spkA", 0), kSineRMS * 0.5f, 2e-3f);
}

// Removal has three outcomes: a stopped patch only changes its data, a running engine that holds
// the unit drops it live, and one that does not is rebuilt.
TEST_F(GraphStoreChains, RemovingAFilterUnhooksItLiveWhereTheEngineCanElseRebuilds) {
    const struct {
        const char* what;
        bool running;
        bool unitInEngine;  // else: the slot's unit never loaded
        std::vector<std::string> rebuilds;
        bool unhooked;
    } cases[] = {
        {"stopped", false, true, {}, false},
        {"running, unit in the engine", true, true, {}, true},
        {"running, unit never loaded", true, false, {"Filter entfernt"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The failed slot has no unit at all, so the running engine has nothing to unhook for it.
        FilterSlot removed = c.unitInEngine ? gainSlot(0.25f) : FilterSlot{.descriptor = {.name = "Fehlt"}, .loadFailed = true};
        auto store = patch({gainSlot(0.5f), removed});
        if (c.running) start(*store);
        log.clear();
        editors.closed.clear();
        const int before = mutations;
        store->removeFilter(removed.id);
        letFadeOutPlay();
        EXPECT_EQ(store->chains()[0].slots.size(), 1u);
        EXPECT_EQ(rebuildReasons(), c.rebuilds);
        // The removal saves once; where the engine is involved, by unhooking or by rebuilding, a
        // second save follows.
        EXPECT_EQ(mutations - before, c.unhooked ? 2 : c.rebuilds.empty() ? 1 : 2);
        EXPECT_EQ(editors.closed.size(), c.unitInEngine ? 1u : 0u);
        if (c.running) {
            VirtualTime::advance(400ms);
            // The remaining gain alone is heard. Had the removed one stayed in the chain, the
            // level would be 0.5 × 0.25 = 0.125 of the tone.
            EXPECT_NEAR(level("spkA", 0), kSineRMS * 0.5f, 2e-3f);
        }
        store->stop();
    }

    // A unit the running engine does not hold (it loaded after the start) makes the engine refuse.
    auto store = patch({gainSlot(0.5f)});
    start(*store);
    auto chains = store->chains();
    chains[0].slots.push_back(gainSlot(0.25f));
    // Puts the slot into the chain behind the engine's back: its unit is loaded, but the engine
    // was started without it.
    test::internals(*store).setChains(chains);
    log.clear();
    store->removeFilter(chains[0].slots[1].id);
    EXPECT_THAT(rebuildReasons(), ElementsAre("Filter entfernt"));
    store->removeFilter(chains[0].slots[1].id);  // gone: nothing
    EXPECT_EQ(rebuildReasons().size(), 1u);
}

// Sources a and b feed the chain, c does not. Removing the chain copies its routes to a and b,
// with gain, channel, pair and mute as they were.
TEST_F(GraphStoreChains, RemovingAChainGivesItsSourcesItsTargetsDirectly) {
    PatchEndpoint a = device("a"), b = device("b");
    a.chainID = b.chainID = kChain;
    auto store = makeStore(PatchConfig{
        .name = "P",
        .sources = {a, b, device("c")},
        .sinks = {device("spkA"), device("spkB")},
        .routes = {RouteConfig{.fromChain = kChain, .toUID = "spkA", .gain = 0.5f, .muted = true},
                   RouteConfig{.fromChain = kChain, .fromChannel = "left", .toUID = "spkB", .toPair = 1},
                   RouteConfig{.fromSource = "b", .toUID = "spkB", .toPair = 1, .gain = 0.3f},
                   RouteConfig{.fromChain = kOther, .toUID = "spkA"}},
        .routesMigrated = true});
    // Two chains: kChain with a unit whose editor must be closed, and kOther, which no source
    // feeds but which has a route of its own.
    test::internals(*store).setChains({FilterChain{.id = kChain, .slots = {gainSlot(1)}}, FilterChain{.id = kOther}});
    const auto unit = store->chains()[0].slots[0].unit;
    store->setOnMutation([this] { ++mutations; });

    store->removeChain(kChain);
    ASSERT_EQ(store->chains().size(), 1u);
    // Writes each route as one string, source→target:pair channel gain. A route without a source
    // reads "chain", and the gain is cut to three characters, so 0.500000 becomes 0.5.
    std::vector<std::string> routes;
    for (const auto& r : store->routes())
        routes.push_back(r.fromSource.value_or("chain") + "→" + r.toUID + ":" + std::to_string(r.toPair) + " " +
                         r.fromChannel + " " + std::to_string(r.gain).substr(0, 3) + (r.muted ? " muted" : ""));
    // The chain's routes pass to its sources as they were, so that nothing heard changes; b keeps its own
    // route where it has one.
    EXPECT_THAT(routes, ElementsAre("b→spkB:1 both 0.3", "chain→spkA:0 both 1.0", "a→spkA:0 both 0.5 muted",
                                    "a→spkB:1 left 1.0", "b→spkA:0 both 0.5 muted"));
    // Besides gaining routes, the sources must let go of the removed chain, or they would still
    // name an id that no longer exists.
    EXPECT_EQ(store->sources()[0].chainID, std::nullopt);
    EXPECT_EQ(store->sources()[1].chainID, std::nullopt);
    EXPECT_THAT(editors.closed, ElementsAre(unit));
    EXPECT_GE(mutations, 1);

    // A chain no source fed just loses its routes; an unknown chain changes nothing.
    store->removeChain(kOther);
    // Five routes were left; the one from kOther goes with its chain and, with no source to
    // inherit it, is not replaced.
    EXPECT_EQ(store->routes().size(), 4u);
    const int before = mutations;
    store->removeChain(kOther);
    EXPECT_EQ(mutations, before);
}

TEST_F(GraphStoreChains, RemovingAChainOfARunningPatchRebuildsItWithTheDirectRoutes) {
    auto store = patch({gainSlot(0.5f)});
    start(*store);
    EXPECT_NEAR(level("spkA", 0), kSineRMS * 0.5f, 2e-3f);
    log.clear();
    store->removeChain(kChain);
    // One rebuild covers both the removed chain and the new direct routes. Afterwards the tone is
    // back at full level, as the chain's gain of 0.5 is gone.
    EXPECT_THAT(rebuildReasons(), ElementsAre("Routen-Mutation"));
    VirtualTime::advance(400ms);
    EXPECT_NEAR(level("spkA", 0), kSineRMS, 2e-3f);
}

TEST_F(GraphStoreChains, ChainsAreAddedNamedAndLevelled) {
    auto store = patch();
    // The new name takes the number of chains including the new one: "Kette" is there already, so
    // the first is "Filter 2".
    store->addChain();
    store->addChain();
    ASSERT_EQ(store->chains().size(), 3u);
    EXPECT_EQ(store->chains()[1].name, "Filter 2");
    EXPECT_EQ(store->chains()[2].name, "Filter 3");
    const UUID added = store->chains()[2].id;
    // Every sink, the own device's included, hears the new chain.
    std::vector<std::string> targets;
    for (const auto& r : store->routes())
        if (r.fromChain == added) targets.push_back(r.toUID);
    EXPECT_THAT(targets, ElementsAre("spkA", store->ownDeviceUID()));
    auto chains = store->chains();
    // Drops "Filter 2", which leaves two chains and moves `added` to index 1, where the checks
    // below look for it. The next chain is again the third, so two chains are now named "Filter
    // 3".
    chains.erase(chains.begin() + 1);
    test::internals(*store).setChains(chains);
    store->addChain();  // counts chains, not names
    EXPECT_EQ(store->chains().back().name, "Filter 3");

    const struct {
        std::string name;
        std::string stored;
    } names[] = {{"  Stimme\n", "Stimme"}, {" \t\n", "Stimme"}, {"\u00a0Musik\u2028", "Musik"}, {"Musik", "Musik"}};
    // The rows build on each other. White space is trimmed at both ends, including the no-break
    // space and the line separator; a name with nothing left is ignored, so the second row keeps
    // "Stimme" from the first.
    for (const auto& n : names) {
        store->renameChain(added, n.name);
        EXPECT_EQ(store->chains()[1].name, n.stored) << n.name;
    }

    const int before = mutations;
    const auto ticks = [&] { return std::count(sounds.played.begin(), sounds.played.end(), Sound::volumeChanged); };
    const auto ticksBefore = ticks();
    // Gains are clamped to 0 to 2, and NaN becomes 0. The order matters for the counts below: each
    // row ends on a value other than the one before (2, 0, 0.5, 0), so each makes one sound and
    // one save.
    const struct {
        float gain, stored;
    } gains[] = {{3, 2}, {std::numeric_limits<float>::quiet_NaN(), 0}, {0.5f, 0.5f}, {-1, 0}};
    for (const auto& g : gains) {
        store->setChainGain(added, g.gain);
        EXPECT_EQ(store->chains()[1].gain, g.stored);
    }
    store->setChainGain(added, 0);  // unchanged: no sound, no save
    store->setChainGain(UUID::random(), 1);
    EXPECT_EQ(mutations - before, 4);
    EXPECT_EQ(ticks() - ticksBefore, 4);
}

TEST_F(GraphStoreChains, AChainGainIsHeardAtOnce) {
    auto store = patch();
    start(*store);
    log.clear();
    // The gain reaches the running engine directly: the level halves and no rebuild is logged.
    store->setChainGain(kChain, 0.5f);
    VirtualTime::advance(200ms);
    EXPECT_NEAR(level("spkA", 0), kSineRMS * 0.5f, 2e-3f);
    EXPECT_THAT(rebuildReasons(), IsEmpty());
}

TEST_F(GraphStoreChains, TheVoiceChainLoadsItsTwoUnitsAndAddingByHandAdmitsASkippedUnit) {
    auto store = patch();
    store->addVoiceChain();
    ASSERT_EQ(store->chains().size(), 2u);
    // This reference is used only until the loads run; after that the chains are read from the
    // store again.
    const FilterChain& voice = store->chains()[1];
    EXPECT_EQ(voice.name, "Stimme");
    ASSERT_EQ(voice.slots.size(), 2u);
    EXPECT_EQ(voice.slots[0].descriptor, AudioUnitDescriptor::highPass());
    EXPECT_EQ(voice.slots[1].descriptor, AudioUnitDescriptor::voiceIsolation());
    EXPECT_EQ(test::internals(*store).loadingUnitIDs().size(), 2u);
    VirtualTime::runPending();
    EXPECT_TRUE(store->chains()[1].slots[0].unit);
    EXPECT_TRUE(store->chains()[1].slots[1].unit);

    const AudioUnitDescriptor foreign{"Fremd", fourCharCode("aufx"), fourCharCode("frmd"), fourCharCode("Othr"), "Andere"};
    UserDefaults::standard().set(PluginCrashGuard::skippedDefaultsKey, PlistArray{foreign.id()});
    // Makes sure the list written to the defaults is really the one the guard reads; otherwise the
    // later check that the unit is no longer skipped would prove nothing.
    ASSERT_TRUE(PluginCrashGuard::isSkipped(foreign.id()));
    store->addFilter(foreign, UUID::random());  // no such chain: nothing, not even the guard
    EXPECT_TRUE(PluginCrashGuard::isSkipped(foreign.id()));
    // Adding the unit to an existing chain by hand takes its id off the skip list, so that it may
    // be tried again.
    store->addFilter(foreign, kChain);
    EXPECT_FALSE(PluginCrashGuard::isSkipped(foreign.id()));
    // Lets the load just started run its course while the store still exists.
    VirtualTime::runPending();
}

}  // namespace
}  // namespace fw
