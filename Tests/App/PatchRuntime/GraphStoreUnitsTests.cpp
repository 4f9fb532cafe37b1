// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <thread>
#include <functional>

#include "App/PatchModel/CuratedFilters.hpp"
#include "App/Support/GraphStoreFixture.hpp"
#include "AudioUnits/AudioComponentManager.hpp"
#include "AudioUnits/LV2/LV2HostedUnit.hpp"
#include "AudioUnits/LV2/LV2PlugIns.hpp"
#include "AudioUnits/SimulatedPlugIn.hpp"
#include "FerrowaveCore/Units/BuiltIn/BuiltInAudioUnits.hpp"
#include "FerrowaveCore/Units/PluginCrashGuard.hpp"
#include "Foundation/FileIO.hpp"
#include "Foundation/LoadNotices.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Support/HostileData.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using Category = FWLog::Category;

const UUID kChain = *UUID::fromString("6F1C2A7E-0000-4000-8000-0000000000C1");
const UUID kSlot = *UUID::fromString("6F1C2A7E-0000-4000-8000-0000000000D1");
constexpr std::uint32_t kForeignMaker = fourCharCode("Othr");

// The low shelf the curated "Wärme" is made of: cutoff at 0, gain at 1.
constexpr AUParameterAddress kCutoff = 0;
constexpr AUParameterAddress kShelfGain = 1;

SimulatedPlugIn plugIn(const char* subType, std::uint32_t maker, std::string name, SimulatedPlugIn::Load load) {
    SimulatedPlugIn p;
    p.description = {AudioComponentCode::effect, fourCharCode(subType), maker, 0, 0};
    p.name = std::move(name);
    p.load = load;
    return p;
}

AudioUnitDescriptor descriptorOf(const SimulatedPlugIn& p, std::string name) {
    return {std::move(name), p.description.componentType, p.description.componentSubType,
            p.description.componentManufacturer, "Andere"};
}

// A microphone and a speaker; the built-in and platform units registered as at launch.
class GraphStoreUnits : public test::GraphStoreTest {
protected:
    GraphStoreUnits() {
        registerBuiltInAudioUnits();
        addDevice(inputDevice("mic"));
        addDevice(outputDevice("spk"));
    }

    /// A patch restored from its file, one chain holding `filters`, the microphone on it.
    std::unique_ptr<GraphStore> restored(std::vector<PatchConfig::Filter> filters, bool chainOn = true) {
        PatchEndpoint mic = device("mic");
        mic.chainID = kChain;
        auto store = makeStore(PatchConfig{
            .name = "P",
            .sources = {mic},
            .sinks = {device("spk")},
            .chains = {PatchConfig::Chain{.id = kChain, .filters = std::move(filters), .enabled = chainOn}}});
        showDevices(*store);
        store->setOnMutation([this] { ++mutations; });
        return store;
    }

    /// The full state of a low shelf with these settings, as a binary property list.
    static PlistData shelfState(float cutoff, float gain) {
        std::shared_ptr<AudioUnit> unit;
        CuratedFilters::waerme().descriptor.instantiate([&](std::shared_ptr<AudioUnit> made, std::exception_ptr) { unit = made; });
        VirtualTime::runPending();
        unit->parameterTree()->parameterWithAddress(kCutoff)->setValue(cutoff);
        unit->parameterTree()->parameterWithAddress(kShelfGain)->setValue(gain);
        return PlistValue(*unit->fullState()).toBinary();
    }

    static float valueAt(const GraphStore& store, const UUID& slot, AUParameterAddress address) {
        return store.effectUnit(slot)->audioUnit()->parameterTree()->parameterWithAddress(address)->value();
    }

    std::vector<std::string> markedAsLoading() const {
        const auto text = FileIO::readText(PluginCrashGuard::markerURL());
        std::vector<std::string> ids;
        if (!text) return ids;
        std::string line;
        for (char c : *text + "\n") {
            if (c != '\n') {
                line += c;
            } else if (!line.empty()) {
                ids.push_back(line);
                line.clear();
            }
        }
        return ids;
    }

    int mutations = 0;
};

TEST_F(GraphStoreUnits, ALoadedUnitGetsItsSavedStateElseItsCuratedStartElseItsDefaults) {
    const PlistData saved = shelfState(100, -5);
    const std::string xmlText = PlistValue::parse(saved)->toXML();
    const PlistData xml(xmlText.begin(), xmlText.end());
    const std::string nonsense = "kein Zustand";
    const std::string deepXML = test::deepXMLPlist();
    PlistDictionary otherUnit = *PlistValue::parse(saved)->dictionary();
    otherUnit.insert_or_assign(AudioUnit::stateSubTypeKey, PlistValue(std::int64_t{fourCharCode("xxxx")}));
    const struct {
        const char* what;
        std::optional<PlistData> state;
        std::optional<std::string> curatedID;
        float cutoff, gain;
        /// The unit refuses the state: it is stored as it was until the unit is changed, and the user told.
        bool refused = false;
    } cases[] = {
        {"saved state beats the curated start", saved, "fw.waerme", 100, -5},
        {"a state in XML reads as well", xml, "fw.waerme", 100, -5},
        {"an unreadable state gives the curated start", PlistData(nonsense.begin(), nonsense.end()), "fw.waerme", 150,
         3.2f, true},
        {"a state that is no dictionary gives the curated start", PlistValue(PlistArray{1, 2}).toBinary(), "fw.waerme",
         150, 3.2f, true},
        {"no state: the curated start", std::nullopt, "fw.waerme", 150, 3.2f},
        {"saved state of a plain slot", saved, std::nullopt, 100, -5},
        {"an unreadable state of a plain slot: the unit's defaults", PlistData{1, 2, 3}, std::nullopt, 80, 0, true},
        {"an unknown curated id: the unit's defaults", std::nullopt, "fw.gibtsnicht", 80, 0},
        {"a binary state 100 000 deep", test::binaryPlistChain(test::hostileDepth), "fw.waerme", 150, 3.2f, true},
        {"an XML state 100 000 deep", PlistData(deepXML.begin(), deepXML.end()), "fw.waerme", 150, 3.2f, true},
        {"a state that stands for 2^64 values", test::binaryPlistChain(64, 2), std::nullopt, 80, 0, true},
        {"a state of another unit", PlistValue(otherUnit).toBinary(), "fw.waerme", 150, 3.2f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LoadNotices::shared().reset();
        log.clear();
        auto store = restored({PatchConfig::Filter{.id = kSlot,
                                                   .descriptor = CuratedFilters::waerme().descriptor,
                                                   .state = c.state,
                                                   .curatedID = c.curatedID}});
        test::internals(*store).loadPendingUnits();
        VirtualTime::runPending();
        ASSERT_TRUE(store->effectUnit(kSlot));
        EXPECT_NEAR(valueAt(*store, kSlot, kCutoff), c.cutoff, 1e-4f);
        EXPECT_NEAR(valueAt(*store, kSlot, kShelfGain), c.gain, 1e-4f);
        const auto storedNow = [&] { return store->snapshot().chains[0].filters[0].state; };
        const auto unitState = [&] { return PlistValue(*store->effectUnit(kSlot)->audioUnit()->fullState()).toBinary(); };
        if (!c.refused) {
            EXPECT_EQ(storedNow(), unitState());
            EXPECT_THAT(LoadNotices::shared().notices(), IsEmpty());
            continue;
        }
        // A refused state is never replaced unasked: the next save stores it as it was, until the user
        // changes the unit.
        EXPECT_EQ(storedNow(), c.state);
        EXPECT_THAT(log.lines(Category::engine), Contains(HasSubstr("Filter-Zustand von Wärme nicht lesbar")));
        ASSERT_EQ(LoadNotices::shared().notices().size(), 1u);
        EXPECT_EQ(LoadNotices::shared().notices()[0].text,
                  "Der gespeicherte Zustand von „Wärme“ in „P“ ist nicht lesbar — der Filter startet mit "
                  "Standardwerten, der gespeicherte Zustand bleibt erhalten, bis du ihn änderst.");
        store->effectUnit(kSlot)->audioUnit()->parameterTree()->parameterWithAddress(kShelfGain)->setValue(-1);
        EXPECT_EQ(storedNow(), unitState());
    }
}

TEST_F(GraphStoreUnits, AUnitComesUpBypassedWhenItsPatchChainOrSlotIsOff) {
    const struct {
        bool patchBypassed, chainOn, slotOn, bypassed;
    } cases[] = {{false, true, true, false}, {true, true, true, true}, {false, false, true, true}, {false, true, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.patchBypassed << c.chainOn << c.slotOn);
        auto store = restored(
            {PatchConfig::Filter{.id = kSlot, .descriptor = AudioUnitDescriptor::highPass(), .enabled = c.slotOn}},
            c.chainOn);
        store->setIsBypassed(c.patchBypassed);
        test::internals(*store).loadPendingUnits();
        VirtualTime::runPending();
        ASSERT_TRUE(store->effectUnit(kSlot));
        EXPECT_EQ(store->effectUnit(kSlot)->audioUnit()->shouldBypassEffect(), c.bypassed);
    }
}

TEST_F(GraphStoreUnits, EachSlotLoadsOnceAtATimeAndLoadedSlotsAreLeftAlone) {
    auto store = restored({PatchConfig::Filter{.id = kSlot, .descriptor = AudioUnitDescriptor::highPass()}});
    test::internals(*store).loadUnit(kSlot, AudioUnitDescriptor::highPass());
    test::internals(*store).loadUnit(kSlot, AudioUnitDescriptor::highPass());
    test::internals(*store).loadPendingUnits();
    EXPECT_THAT(test::internals(*store).loadingUnitIDs(), ElementsAre(kSlot));
    VirtualTime::runPending();
    EXPECT_THAT(test::internals(*store).loadingUnitIDs(), IsEmpty());
    const auto unit = store->effectUnit(kSlot);
    ASSERT_TRUE(unit);
    test::internals(*store).loadPendingUnits();
    VirtualTime::runPending();
    EXPECT_EQ(store->effectUnit(kSlot), unit);
    const auto loads = log.messages(Category::engine);
    EXPECT_EQ(std::count_if(loads.begin(), loads.end(), [](const std::string& m) { return m.starts_with("Filter geladen: High-Pass"); }), 1);
    EXPECT_EQ(mutations, 1);  // the unit stored in its slot
}

TEST_F(GraphStoreUnits, APostponedStartResumesOnceEveryUnitHasLoaded) {
    hardware.setInputSignal("mic", SimulatedSignal::sine(1000, 0.5f));
    auto store = restored({PatchConfig::Filter{.descriptor = AudioUnitDescriptor::highPass()},
                           PatchConfig::Filter{.descriptor = CuratedFilters::waerme().descriptor, .curatedID = "fw.waerme"}});
    log.clear();
    store->rebuild("Start");
    EXPECT_TRUE(test::internals(*store).pendingStart());
    EXPECT_EQ(store->warning(), "Filter laden noch — das Gerät startet gleich automatisch.");
    EXPECT_TRUE(store->snapshot().running);  // meant to run, so it resumes at the next launch
    VirtualTime::advance(1s);
    EXPECT_FALSE(store->isRunning());  // nothing asked for the units yet

    test::internals(*store).loadPendingUnits();
    VirtualTime::advance(400ms);
    ASSERT_TRUE(store->isRunning());
    EXPECT_FALSE(test::internals(*store).pendingStart());
    EXPECT_EQ(store->warning(), std::nullopt);
    EXPECT_THAT(rebuildReasons(), ElementsAre("Start", "pendingStart eingelöst — Units bereit"));
    EXPECT_GT(level("spk", 0), 0.3f);
}

TEST_F(GraphStoreUnits, TwoUnitsLoadingWhileRunningRebuildOnceWhenTheLastHasLoaded) {
    auto hangs = plugIn("hng1", fourCharCode("appl"), "Apple: Hängt", SimulatedPlugIn::Load::neverCompletes);
    const Subscription installed = SimulatedPlugIn::install(hangs);
    auto store = restored({});
    start(*store);
    ASSERT_TRUE(store->isRunning());

    log.clear();
    store->addFilter(AudioUnitDescriptor::highPass(), kChain);
    store->addFilter(descriptorOf(hangs, "Hängt"), kChain);
    const UUID hung = store->chains()[0].slots[1].id;
    VirtualTime::advance(400ms);
    // The first to load only marks the start as pending; the patch plays on.
    EXPECT_TRUE(store->chains()[0].slots[0].unit);
    EXPECT_TRUE(test::internals(*store).pendingStart());
    EXPECT_TRUE(store->isRunning());
    EXPECT_THAT(rebuildReasons(), IsEmpty());

    // Once nothing is loading any more, one rebuild brings the loaded unit in.
    store->removeFilter(hung);
    EXPECT_THAT(rebuildReasons(), ElementsAre("Filter entfernt"));
    EXPECT_FALSE(test::internals(*store).pendingStart());
    letFadeOutPlay();
    ASSERT_TRUE(store->engine());
    EXPECT_THAT(store->engine()->effectUnits(), ElementsAre(store->chains()[0].slots[0].unit));

    log.clear();
    store->addFilter(AudioUnitDescriptor::highPass(), kChain);
    store->addCuratedFilter(CuratedFilters::waerme(), kChain);
    VirtualTime::advance(400ms);
    EXPECT_THAT(rebuildReasons(), ElementsAre("Effekt geladen: Wärme"));
    EXPECT_EQ(store->engine()->effectUnits().size(), 3u);
}

TEST_F(GraphStoreUnits, AFailedUnitKeepsItsSlotAndStateUnlessTheUserHasJustAddedIt) {
    auto fails = plugIn("fl01", fourCharCode("appl"), "Apple: Kaputt", SimulatedPlugIn::Load::fails);
    auto foreign = plugIn("fr01", kForeignMaker, "Andere: Fremd", SimulatedPlugIn::Load::succeeds);
    const Subscription a = SimulatedPlugIn::install(fails), b = SimulatedPlugIn::install(foreign);
    const PlistData state = PlistValue(PlistDictionary{{"x", 1}}).toBinary();
    const std::string loadError = SimulatedPlugIn::loadError().what();

    const struct {
        const char* what;
        AudioUnitDescriptor descriptor;
        bool addedByUser;
        std::function<void()> setUp;
        std::string message;
        bool slotKept;
    } cases[] = {
        {"a filter just added that fails goes", descriptorOf(fails, "Kaputt"), true, [] {}, loadError, false},
        {"a stored filter that fails stays, marked", descriptorOf(fails, "Kaputt"), false, [] {}, loadError, true},
        {"a stored filter missing from the system stays", AudioUnitDescriptor{"Weg", fourCharCode("aufx"), fourCharCode("weg1"), fourCharCode("appl"), "Apple"},
         false, [] {}, AUError::status(AUStatus::invalidComponentID).what(), true},
        {"safe mode keeps even a filter just added", descriptorOf(foreign, "Fremd"), true,
         [] { PluginCrashGuard::setSafeModeThisLaunch(true); }, AudioUnitError::safeMode("Fremd").description(), true},
        {"a skipped stored filter stays", descriptorOf(foreign, "Fremd"), false,
         [&] { UserDefaults::standard().set(PluginCrashGuard::skippedDefaultsKey, PlistArray{descriptorOf(foreign, "Fremd").id()}); },
         AudioUnitError::skippedAfterCrash("Fremd").description(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.setUp();
        std::vector<PatchConfig::Filter> stored;
        if (!c.addedByUser) stored.push_back(PatchConfig::Filter{.id = kSlot, .descriptor = c.descriptor, .state = state});
        auto store = restored(stored);
        log.clear();
        if (c.addedByUser)
            store->addFilter(c.descriptor, kChain);
        else
            test::internals(*store).loadPendingUnits();
        VirtualTime::runPending();

        EXPECT_EQ(store->errorMessage(), c.message);
        EXPECT_THAT(log.lines(Category::engine),
                    ElementsAre("info Filter laden fehlgeschlagen: " + c.descriptor.name + " — " + c.message));
        EXPECT_THAT(test::internals(*store).loadingUnitIDs(), IsEmpty());
        ASSERT_EQ(store->chains()[0].slots.size(), c.slotKept ? 1u : 0u);
        if (c.slotKept) {
            const FilterSlot& slot = store->chains()[0].slots[0];
            EXPECT_TRUE(slot.loadFailed);
            EXPECT_FALSE(slot.unit);
            // The next save keeps what the user had.
            const auto saved = store->snapshot().chains[0].filters;
            ASSERT_EQ(saved.size(), 1u);
            EXPECT_EQ(saved[0].state, c.addedByUser ? std::nullopt : std::optional(state));
        }
        PluginCrashGuard::setSafeModeThisLaunch(false);
        UserDefaults::standard().remove(PluginCrashGuard::skippedDefaultsKey);
    }
}

TEST_F(GraphStoreUnits, AStartThatWaitedGoesAheadWhenTheUnitFailsOrItsSlotIsRemoved) {
    auto fails = plugIn("fl01", fourCharCode("appl"), "Apple: Kaputt", SimulatedPlugIn::Load::fails);
    const Subscription installed = SimulatedPlugIn::install(fails);
    const struct {
        const char* what;
        AudioUnitDescriptor descriptor;
        bool removeWhileLoading;
    } cases[] = {
        {"the unit fails", descriptorOf(fails, "Kaputt"), false},
        {"the slot is removed while its unit loads", AudioUnitDescriptor::highPass(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto store = restored({PatchConfig::Filter{.id = kSlot, .descriptor = c.descriptor}});
        store->rebuild("Start");
        test::internals(*store).loadPendingUnits();
        if (c.removeWhileLoading) store->removeFilter(kSlot);
        VirtualTime::advance(400ms);
        EXPECT_TRUE(store->isRunning());
        EXPECT_FALSE(test::internals(*store).pendingStart());
        ASSERT_TRUE(store->engine());
        EXPECT_THAT(store->engine()->effectUnits(), IsEmpty());
        store->stop();
    }
}

TEST_F(GraphStoreUnits, TheCrashGuardMarksAForeignUnitWhileItLoadsWhateverTheOutcome) {
    auto loads = plugIn("fr01", kForeignMaker, "Andere: Geht", SimulatedPlugIn::Load::succeeds);
    auto fails = plugIn("fr02", kForeignMaker, "Andere: Kaputt", SimulatedPlugIn::Load::fails);
    const Subscription a = SimulatedPlugIn::install(loads), b = SimulatedPlugIn::install(fails);
    const struct {
        const char* what;
        AudioUnitDescriptor descriptor;
        bool removeWhileLoading;
    } cases[] = {
        {"loaded", descriptorOf(loads, "Geht"), false},
        {"failed", descriptorOf(fails, "Kaputt"), false},
        {"slot gone meanwhile", descriptorOf(loads, "Geht"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto store = restored({});
        store->addFilter(c.descriptor, kChain);
        EXPECT_THAT(markedAsLoading(), ElementsAre(c.descriptor.id()));
        if (c.removeWhileLoading) store->removeFilter(store->chains()[0].slots[0].id);
        VirtualTime::advance(1s);
        EXPECT_THAT(markedAsLoading(), ElementsAre(c.descriptor.id()));  // until the grace time has passed
        VirtualTime::advance(20s);
        EXPECT_THAT(markedAsLoading(), IsEmpty());
    }
    // The platform's own units are never marked.
    auto store = restored({});
    store->addFilter(AudioUnitDescriptor::highPass(), kChain);
    EXPECT_THAT(markedAsLoading(), IsEmpty());
}

TEST_F(GraphStoreUnits, APlugInWhoseHostFailsMarksItsSlotAndKeepsWhatTheUserSet) {
    // The tests' own LV2 bundle, run out of process in the host just built.
    ASSERT_EQ(setenv("LV2_PATH", FW_TEST_LV2_PATH, 1), 0);
    ASSERT_EQ(setenv("FERROWAVE_LV2_HOST", FW_TEST_LV2_HOST, 1), 0);
    LV2PlugIns::enableDiscovery();
    // The catalogue is the process's: the tests' plug-ins leave it with this test, whatever runs next.
    struct Unregister {
        ~Unregister() {
            for (const char* uri : {"urn:ferrowave:test:gain", "urn:ferrowave:test:monogain"})
                AudioComponentManager::shared().unregisterComponent(LV2PlugIns::componentDescription(uri));
        }
    } unregister;
    UserDefaults::standard().set(AudioUnitDescriptor::outOfProcessDefaultsKey, PlistValue(true));
    const auto d = LV2PlugIns::componentDescription("urn:ferrowave:test:gain");
    const AudioUnitDescriptor gain{"Testverstärker", d.componentType, d.componentSubType, d.componentManufacturer,
                                   "Ferrowave Prüfstand"};
    auto store = restored({});
    store->addFilter(gain, kChain);
    VirtualTime::runPending();
    const UUID slotID = store->chains()[0].slots[0].id;
    auto* hosted = dynamic_cast<LV2HostedUnit*>(store->effectUnit(slotID)->audioUnit().get());
    ASSERT_TRUE(hosted);
    ASSERT_TRUE(store->setFilterParameter(slotID, "0", -9));

    ASSERT_EQ(kill(hosted->hostProcessID(), SIGKILL), 0);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (hosted->hostProcessID() != 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    VirtualTime::runPending();
    EXPECT_TRUE(store->chains()[0].slots[0].loadFailed);
    EXPECT_EQ(store->errorMessage(), AudioUnitError::instantiationFailed("Testverstärker").description());
    const auto saved = PlistValue::parse(*store->snapshot().chains[0].filters[0].state);
    ASSERT_TRUE(saved && saved->dictionary());
    EXPECT_EQ(saved->find("parameters")->find("0")->number(), -9.0);
}

TEST_F(GraphStoreUnits, StoresAskingWhileTheCatalogueLoadsShareItsOneScan) {
    auto first = makeStore("A");
    auto second = makeStore("B");
    auto gone = makeStore("C");
    test::internals(*first).loadAvailableUnitsIfNeeded();
    test::internals(*first).loadAvailableUnitsIfNeeded();
    test::internals(*second).loadAvailableUnitsIfNeeded();
    test::internals(*gone).loadAvailableUnitsIfNeeded();
    gone.reset();
    EXPECT_THAT(first->availableUnits(), IsEmpty());
    VirtualTime::runPending();

    const auto installed = AudioUnitDescriptor::installedEffects();
    ASSERT_FALSE(installed.empty());
    EXPECT_EQ(first->availableUnits(), installed);
    EXPECT_EQ(second->availableUnits(), installed);

    // Scanned once per process: a later store gets the same list at once, a plug-in installed since
    // included or not.
    const Subscription later =
        SimulatedPlugIn::install(plugIn("nu01", kForeignMaker, "Andere: Neu", SimulatedPlugIn::Load::succeeds));
    auto third = makeStore("D");
    test::internals(*third).loadAvailableUnitsIfNeeded();
    EXPECT_EQ(third->availableUnits(), installed);
}

}  // namespace
}  // namespace fw
