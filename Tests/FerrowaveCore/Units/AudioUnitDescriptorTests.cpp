// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <unordered_set>

#include "AudioUnits/AUError.hpp"
#include "AudioUnits/AudioUnit.hpp"
#include "AudioUnits/SimulatedPlugIn.hpp"
#include "FerrowaveCore/Units/AudioUnitDescriptor.hpp"
#include "FerrowaveCore/Logging/FWLog.hpp"
#include "FerrowaveCore/Logging/LogWatch.hpp"
#include "FerrowaveCore/Units/PluginCrashGuard.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualTime.hpp"
#include "Support/ErrorOf.hpp"

namespace fw {
namespace {

using ::testing::ElementsAre;

// Exercises how a descriptor names, stores, loads and lists audio components, with simulated
// plug-ins to load. The helpers build a matching plug-in and descriptor, and load() starts an
// instantiation, lets virtual time deliver the answer and returns what came back. Whether a load
// is allowed, and in which process it runs, depends on shared state: two lists and a switch in the
// user defaults, and the crash guard's memory. A test therefore installs its plug-ins and sets
// that state first, then loads, and only then reads the result, the log or the guard.
constexpr std::uint32_t kForeignMaker = fourCharCode("Tst2");

void setList(std::string_view key, std::vector<std::string> ids) {
    UserDefaults::standard().set(key, PlistValue(PlistArray(ids.begin(), ids.end())));
}

// When the defaults hold no string array under the key, the result is an empty list, so a caller
// cannot tell a missing list from an empty one.
std::vector<std::string> list(std::string_view key) {
    return UserDefaults::standard().stringArrayValue(key).value_or(std::vector<std::string>{});
}

SimulatedPlugIn plugIn(std::uint32_t subType, std::uint32_t manufacturer, std::string name,
                       std::uint32_t type = AudioComponentCode::effect) {
    SimulatedPlugIn p;
    p.description = {type, subType, manufacturer, 0, 0};
    p.name = std::move(name);
    return p;
}

// Copies the three codes so that the descriptor finds this plug-in, but takes name and maker
// separately. Tests pass a name unlike the plug-in's own, such as "Filter" for "Fremd: Hall",
// which shows whose name ends up in an error.
AudioUnitDescriptor descriptorOf(const SimulatedPlugIn& p, std::string name, std::string maker) {
    return {std::move(name), p.description.componentType, p.description.componentSubType,
            p.description.componentManufacturer, std::move(maker)};
}

// What instantiate() delivered, and whether it arrived on the main queue.
struct Result {
    // Stays 0 when the completion is not called at all, which is how a hanging plug-in shows
    // itself; 1 is the count for an ordinary load.
    int calls = 0;
    bool onMainQueue = false;
    std::shared_ptr<AudioUnit> unit;
    std::exception_ptr error;
};

// The completion shares ownership of the result instead of pointing at a local, because a plug-in
// that does not complete may leave the callback alive after this function has returned. The caller
// gets a copy of the state reached once pending work has run.
Result load(const AudioUnitDescriptor& descriptor) {
    auto result = std::make_shared<Result>();
    descriptor.instantiate([result](std::shared_ptr<AudioUnit> unit, std::exception_ptr error) {
        ++result->calls;
        result->onMainQueue = DispatchQueue::main().isCurrent();
        result->unit = std::move(unit);
        result->error = std::move(error);
    });
    EXPECT_EQ(result->calls, 0);  // never before instantiate() returns
    VirtualTime::runPending();
    return *result;
}

using test::errorOf;

// The crash guard's memory outlives a single test, so it is cleared on both sides: before, to
// start from a known state, and after, to leave nothing behind for other tests in the process.
class AudioUnitDescriptorTest : public ::testing::Test {
protected:
    void SetUp() override { PluginCrashGuard::forgetInMemoryState(); }
    void TearDown() override { PluginCrashGuard::forgetInMemoryState(); }
};

TEST_F(AudioUnitDescriptorTest, CodesIdAndJsonWithIntegerCodesAndEveryKeyRequired) {
    EXPECT_EQ(fourCharCode("aufx"), 0x61756678u);
    EXPECT_THROW(fourCharCode("auf"), std::invalid_argument);
    EXPECT_THROW(fourCharCode("aufxx"), std::invalid_argument);

    const AudioUnitDescriptor& highPass = AudioUnitDescriptor::highPass();
    EXPECT_EQ(highPass.id(), "1635083896-1752195443-1634758764");
    // The id is type, subtype and manufacturer in that order, as plain decimals without padding.
    // The three different numbers would expose a swapped order, and neither "x" nor "y" appears in
    // it.
    EXPECT_EQ((AudioUnitDescriptor{"x", 0, 7, 1, "y"}.id()), "0-7-1");
    EXPECT_EQ(highPass.componentDescription(),
              (AudioComponentDescription{fourCC("aufx"), fourCC("hpas"), fourCC("appl"), 0, 0}));
    EXPECT_EQ(AudioUnitDescriptor::voiceIsolation().subType, fourCC("vois"));
    EXPECT_EQ(AudioUnitDescriptor::parametricEQ().name, "N-Band EQ");

    const std::string text = R"({"name":"High-Pass","type":1635083896,"subType":1752195443,)"
                             R"("manufacturer":1634758764,"manufacturerName":"Apple"})";
    // Comparing the dumped text, not the parsed value, also pins the order of the keys and the
    // compact form without spaces.
    EXPECT_EQ(Json(highPass).dump(), text);
    // An unknown key is ignored on reading, while the table below shows that a missing known key
    // is an error.
    Json withExtra = Json::parse(text);
    withExtra["future"] = true;
    EXPECT_EQ(withExtra.get<AudioUnitDescriptor>(), highPass);
    // 4294967295 is the largest value that fits in 32 unsigned bits and must survive unchanged;
    // empty names and zero codes are accepted too.
    EXPECT_EQ(
        Json::parse(R"({"name":"","type":4294967295,"subType":0,"manufacturer":0,"manufacturerName":""})")
            .get<AudioUnitDescriptor>()
            .type,
        0xFFFFFFFFu);

    // A nullptr entry means that the key is removed, not that it is set to null. The others put in
    // a wrong type or a number outside the field: 4294967296 is one more than 32 bits hold, and
    // would turn into 0 if it were merely cut off.
    const std::pair<const char*, Json> broken[] = {
        {"name", nullptr},
        {"type", nullptr},
        {"subType", nullptr},
        {"manufacturer", nullptr},
        {"manufacturerName", nullptr},
        {"type", "aufx"},
        {"type", -1},
        {"subType", 4294967296LL},
        {"manufacturer", 1.5},
        {"name", 3},
        {"manufacturerName", false},
    };
    for (const auto& [key, value] : broken) {
        SCOPED_TRACE(std::string(key) + " = " + value.dump());
        // Starting again from the valid text keeps it to one broken key per case, so an exception
        // can only come from that key.
        Json json = Json::parse(text);
        if (value.is_null())
            json.erase(key);
        else
            json[key] = value;
        EXPECT_THROW(json.get<AudioUnitDescriptor>(), Json::exception);
    }
}

TEST_F(AudioUnitDescriptorTest, EqualityAndHashCoverAllFiveFieldsWhileTheIdNamesTheComponent) {
    const AudioUnitDescriptor base{"Hall", 1, 2, 3, "Acme"};
    // Each variant differs from the base in exactly one field, so an equality that left out a
    // field would fail on the variant for that field.
    const AudioUnitDescriptor variants[] = {
        {"Hall 2", 1, 2, 3, "Acme"}, {"Hall", 9, 2, 3, "Acme"},     {"Hall", 1, 9, 3, "Acme"},
        {"Hall", 1, 2, 9, "Acme"},   {"Hall", 1, 2, 3, "Acme Inc"},
    };
    std::unordered_set<AudioUnitDescriptor> set{base, base};
    for (const auto& variant : variants) {
        EXPECT_NE(variant, base);
        set.insert(variant);
    }
    // The base was inserted twice but counts once, and the five variants are all distinct: 1 + 5 =
    // 6.
    EXPECT_EQ(set.size(), 6u);
    // Only the name differs here, and only the maker's name in the last variant. Both keep the id
    // "1-2-3", so different descriptors can share an id and it must not stand in for equality.
    EXPECT_EQ(variants[0].id(), base.id());
    EXPECT_EQ(variants[4].id(), base.id());
}

struct Expected {
    enum Outcome { inProcess, outOfProcess, safeMode, skipped } outcome;
};

TEST_F(AudioUnitDescriptorTest, LoadRulesRefuseOrMoveOnlyForeignUnitsInTheirOrder) {
    const SimulatedPlugIn makers[] = {
        plugIn(fourCharCode("rl01"), fourCharCode("appl"), "Apple: Platform"),
        plugIn(fourCharCode("rl02"), fourCharCode("Fwtc"), "Ferrowave: Own"),
        plugIn(fourCharCode("rl03"), kForeignMaker, "Fremd: Hall"),
    };
    std::vector<Subscription> installed;
    for (const auto& p : makers) installed.push_back(SimulatedPlugIn::install(p));

    for (const auto& p : makers) {
        const AudioUnitDescriptor descriptor = descriptorOf(p, "Filter", "Hersteller");
        const bool foreign = p.description.componentManufacturer == kForeignMaker;
        EXPECT_EQ(descriptor.isThirdParty(), foreign);
        // Runs through all 16 combinations of the four switches, one bit per switch. For a foreign
        // unit, 6 is skipped plus forced and ends as skipped, while 13 is safe mode, forced and
        // user choice and ends as safe mode.
        for (int bits = 0; bits < 16; ++bits) {
            const bool safeMode = bits & 1, skipped = bits & 2, forced = bits & 4,
                       userOutOfProcess = bits & 8;
            SCOPED_TRACE(p.name + " safe " + std::to_string(safeMode) + " skipped " +
                         std::to_string(skipped) + " forced " + std::to_string(forced) + " user " +
                         std::to_string(userOutOfProcess));
            // Safe mode before the skip list; only foreign units are ever refused or moved out of process.
            const Expected::Outcome expected = !foreign                     ? Expected::inProcess
                                               : safeMode                   ? Expected::safeMode
                                               : skipped                    ? Expected::skipped
                                               : forced || userOutOfProcess ? Expected::outOfProcess
                                                                            : Expected::inProcess;
            // The guard has to forget the previous round, because the flag checked at the end must
            // speak for this load alone. The foreign unit loads in process at bits 0 and sets it;
            // at bits 1 it has to be false again.
            PluginCrashGuard::forgetInMemoryState();
            PluginCrashGuard::setSafeModeThisLaunch(safeMode);
            // The list holds "x" in either case, so a unit is skipped only if its own id is found,
            // not because the list has entries.
            setList(PluginCrashGuard::skippedDefaultsKey,
                    skipped ? std::vector<std::string>{"x", descriptor.id()} : std::vector<std::string>{"x"});
            setList(AudioUnitDescriptor::forcedOutOfProcessDefaultsKey,
                    forced ? std::vector<std::string>{descriptor.id()} : std::vector<std::string>{});
            UserDefaults::standard().set(AudioUnitDescriptor::outOfProcessDefaultsKey,
                                         PlistValue(userOutOfProcess));

            // The options look only at the maker and the two out-of-process settings. With safe
            // mode and forced both on, they still ask for out-of-process loading although the load
            // itself is refused.
            EXPECT_EQ(
                descriptor.instantiationOptions() == AudioComponentInstantiationOptions::loadOutOfProcess,
                foreign && (forced || userOutOfProcess));
            const Result result = load(descriptor);
            ASSERT_EQ(result.calls, 1);
            EXPECT_TRUE(result.onMainQueue);
            switch (expected) {
                case Expected::inProcess:
                case Expected::outOfProcess:
                    // Stops the test here when no unit came, since the next line dereferences it.
                    ASSERT_TRUE(result.unit);
                    EXPECT_EQ(result.unit->isLoadedInProcess(), expected == Expected::inProcess);
                    break;
                case Expected::safeMode:
                    EXPECT_EQ(errorOf<AudioUnitError>(result.error), AudioUnitError::safeMode("Filter"));
                    break;
                case Expected::skipped:
                    EXPECT_EQ(errorOf<AudioUnitError>(result.error),
                              AudioUnitError::skippedAfterCrash("Filter"));
                    break;
            }
            // The flag is about foreign code in this process: it stays false for Apple's and
            // Ferrowave's own units, which do load in process, and for foreign ones that were
            // refused or moved out.
            EXPECT_EQ(PluginCrashGuard::thirdPartyLoadedInProcess(),
                      foreign && expected == Expected::inProcess);
        }
    }
}

TEST_F(AudioUnitDescriptorTest, LogsEachLoadWithPlaceTimeAndEditor) {
    auto withEditor = plugIn(fourCharCode("lg01"), kForeignMaker, "Fremd: Mit");
    withEditor.userInterface = SimulatedPlugIn::UserInterface::delivered;
    auto a = SimulatedPlugIn::install(withEditor);
    auto b = SimulatedPlugIn::install(plugIn(fourCharCode("lg02"), fourCharCode("appl"), "Apple: Ohne"));

    // The user's setting is on for both loads, yet only the foreign unit's message says
    // out-of-process.
    UserDefaults::standard().set(AudioUnitDescriptor::outOfProcessDefaultsKey, PlistValue(true));
    load(descriptorOf(withEditor, "Raum", "Fremd & Co"));
    load(AudioUnitDescriptor{"Filter", AudioComponentCode::effect, fourCharCode("lg02"), fourCharCode("appl"),
                             "Apple"});
    std::vector<std::string> messages;
    // Reads the two newest entries of the "engine" category, oldest first, so they line up with
    // the order of the two loads above.
    for (const auto& entry : FWLog::recent(2, "engine")) messages.push_back(entry.message);
    EXPECT_THAT(messages,
                ElementsAre("Filter geladen: Raum [Fremd & Co] out-of-process, 0.00 s, eigene Oberfläche",
                            "Filter geladen: Filter [Ferrowave] in-process, 0.00 s, ohne eigene Oberfläche"));
}

TEST_F(AudioUnitDescriptorTest, FailuresKeepOrDropTheSlotAndPlatformErrorsPassUnchanged) {
    EXPECT_EQ(AudioUnitError::instantiationFailed("Hall").description(),
              "Filter ließ sich nicht laden: Hall");
    EXPECT_EQ(AudioUnitError::skippedAfterCrash("Hall").description(),
              "Hall hat Ferrowave beim letzten Start zum Absturz gebracht und wurde übersprungen. "
              "Zum erneuten Versuch den Filter neu hinzufügen.");
    EXPECT_EQ(
        AudioUnitError::safeMode("Hall").what(),
        std::string("Abgesicherter Modus: Hall wurde nicht geladen. Normal neu starten, um Fremd-Plugins "
                    "wieder zu laden."));
    // A failed load gives up the filter's slot, while the two refusals keep it, as the plug-in
    // itself was not tried.
    EXPECT_FALSE(AudioUnitError::instantiationFailed("Hall").keepsSlot());
    EXPECT_TRUE(AudioUnitError::skippedAfterCrash("Hall").keepsSlot());
    EXPECT_TRUE(AudioUnitError::safeMode("Hall").keepsSlot());

    // Four ways for a load to go wrong: neither unit nor error, an error from the platform, an
    // exception during construction, and no answer at all.
    auto nothing = plugIn(fourCharCode("fl01"), kForeignMaker, "Fremd: Leer");
    nothing.load = SimulatedPlugIn::Load::deliversNothing;
    auto fails = plugIn(fourCharCode("fl02"), kForeignMaker, "Fremd: Kaputt");
    fails.load = SimulatedPlugIn::Load::fails;
    auto throws = plugIn(fourCharCode("fl03"), kForeignMaker, "Fremd: Wirft");
    throws.load = SimulatedPlugIn::Load::throwsInConstruction;
    auto hangs = plugIn(fourCharCode("fl04"), kForeignMaker, "Fremd: Hängt");
    hangs.load = SimulatedPlugIn::Load::neverCompletes;
    std::vector<Subscription> installed;
    for (const auto& p : {nothing, fails, throws, hangs}) installed.push_back(SimulatedPlugIn::install(p));
    // Created after the plug-ins are installed and before the first load, so it covers the
    // messages of all four loads.
    const test::LogWatch log;

    const Result empty = load(descriptorOf(nothing, "Leer", "Fremd"));
    // With neither a unit nor an error delivered there is nothing to pass on, so the descriptor
    // makes its own error, carrying its own name "Leer" and not the plug-in's "Fremd: Leer".
    const AudioUnitError error = errorOf<AudioUnitError>(empty.error);
    EXPECT_EQ(error, AudioUnitError::instantiationFailed("Leer"));
    EXPECT_EQ(error.description(), "Filter ließ sich nicht laden: Leer");
    EXPECT_FALSE(error.keepsSlot());

    // An error that the platform did deliver arrives as the same AUError, not wrapped in an
    // AudioUnitError, so callers have to handle both types.
    EXPECT_EQ(errorOf<AUError>(load(descriptorOf(fails, "Kaputt", "Fremd")).error).code(),
              SimulatedPlugIn::loadError().code());
    EXPECT_EQ(errorOf<AUError>(load(descriptorOf(throws, "Wirft", "Fremd")).error).domain(),
              SimulatedPlugIn::constructionError().domain());
    const Result hung = load(descriptorOf(hangs, "Hängt", "Fremd"));
    // The pending work has run out and the completion is still uncalled, so a caller of
    // instantiate() cannot count on getting an answer.
    EXPECT_EQ(hung.calls, 0);
    EXPECT_THAT(log.messages(), ::testing::IsEmpty());  // failures are the caller's to log
    EXPECT_FALSE(PluginCrashGuard::thirdPartyLoadedInProcess());
}

TEST_F(AudioUnitDescriptorTest, ForcedListGrowsByAppendingEachIdOnce) {
    // The exact match below needs the list to be empty at this point. "b" is added, then "a", and
    // the second "b" changes nothing: the order is that of first insertion, not alphabetical.
    AudioUnitDescriptor::forceOutOfProcess("b");
    AudioUnitDescriptor::forceOutOfProcess("a");
    AudioUnitDescriptor::forceOutOfProcess("b");
    EXPECT_THAT(list(AudioUnitDescriptor::forcedOutOfProcessDefaultsKey), ElementsAre("b", "a"));
    EXPECT_TRUE(AudioUnitDescriptor::isForcedOutOfProcess("a"));
    EXPECT_FALSE(AudioUnitDescriptor::isForcedOutOfProcess("A"));

    // A value of another type reads as an empty list.
    UserDefaults::standard().set(AudioUnitDescriptor::forcedOutOfProcessDefaultsKey, PlistValue("a"));
    EXPECT_FALSE(AudioUnitDescriptor::isForcedOutOfProcess("a"));
    const AudioUnitDescriptor foreign{"Hall", AudioComponentCode::effect, 1, kForeignMaker, "Fremd"};
    EXPECT_EQ(foreign.instantiationOptions(), AudioComponentInstantiationOptions::none);
    // Appending to the unreadable value starts a new list, so the stored string "a" is replaced
    // and only this unit's id remains.
    foreign.forceOutOfProcess();
    EXPECT_THAT(list(AudioUnitDescriptor::forcedOutOfProcessDefaultsKey), ElementsAre(foreign.id()));
    EXPECT_TRUE(foreign.isForcedOutOfProcess());
    EXPECT_EQ(foreign.instantiationOptions(), AudioComponentInstantiationOptions::loadOutOfProcess);
}

TEST_F(AudioUnitDescriptorTest, InstalledEffectsListEachComponentOnceSortedByMakerThenName) {
    constexpr std::uint32_t maker = fourCharCode("Tst3");
    auto both = plugIn(fourCharCode("ie09"), maker, "beta: Dup");
    // This plug-in is installed last, after ie10, yet is expected before it. Its place comes from
    // the effects being discovered ahead of the music effects, not from the order of installation.
    both.alsoListedUnder = {AudioComponentCode::musicEffect};
    // The names are chosen so that comparing bytes would fail: "H" sorts before "e" in ASCII, but
    // "echo" must come before "Hall". "Hall" and "hall" count as equal and keep their installed
    // order, ie04 before ie05.
    const SimulatedPlugIn plugIns[] = {
        plugIn(fourCharCode("ie01"), maker, "beta: Zeta"),
        plugIn(fourCharCode("ie02"), maker, "Alpha: Verb"),
        plugIn(fourCharCode("ie03"), maker, "Alpha: echo"),
        plugIn(fourCharCode("ie04"), maker, "Alpha: Hall"),
        plugIn(fourCharCode("ie05"), maker, "Alpha: hall"),
        plugIn(fourCharCode("ie06"), maker, "acme: Zulu"),
        plugIn(fourCharCode("ie07"), maker, "Acme: Able"),
        plugIn(fourCharCode("ie08"), maker, "Alpha: Chorus", AudioComponentCode::musicEffect),
        plugIn(fourCharCode("ie10"), maker, "beta: dup", AudioComponentCode::musicEffect),
        both,
    };
    std::vector<Subscription> installed;
    for (const auto& p : plugIns) installed.push_back(SimulatedPlugIn::install(p));

    std::vector<std::string> listed;
    // Other components can be installed as well, such as the platform's own, so only those of this
    // test's maker are kept for the comparison.
    for (const AudioUnitDescriptor& d : AudioUnitDescriptor::installedEffects())
        if (d.manufacturer == maker)
            listed.push_back(d.manufacturerName + ": " + d.name + " " + fourCCString(d.subType));
    // Makers that differ only in case count as one maker and are sorted by name; equal names keep
    // discovery order, in which a component listed under both types holds its 'aufx' place (ie09 before
    // the 'aumf' ie10).
    EXPECT_THAT(listed,
                ElementsAre("Acme: Able ie07", "acme: Zulu ie06", "Alpha: Chorus ie08", "Alpha: echo ie03",
                            "Alpha: Hall ie04", "Alpha: hall ie05", "Alpha: Verb ie02", "beta: Dup ie09",
                            "beta: dup ie10", "beta: Zeta ie01"));
    const auto all = AudioUnitDescriptor::installedEffects();
    const auto dup =
        std::find_if(all.begin(), all.end(), [](const auto& d) { return d.subType == fourCharCode("ie09"); });
    ASSERT_NE(dup, all.end());
    // Of its two types the component keeps 'aufx', and as the type is part of the id, this also
    // decides the id it is known by.
    EXPECT_EQ(dup->type, AudioComponentCode::effect);
}

}  // namespace
}  // namespace fw
