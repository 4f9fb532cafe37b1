// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <filesystem>

#include "App/EffectEditors/AUPresetStore.hpp"
#include "AudioUnits/AudioComponent.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "Foundation/FileIO.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/VirtualTime.hpp"
#include "Support/AudioUnits/EditableUnit.hpp"

namespace fw {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using test::EditableUnit;
using test::parameterInfo;

constexpr AudioComponentDescription highPass{fourCC("aufx"), fourCC("hpas"), fourCC("appl")};

std::unique_ptr<EditableUnit> makeUnit() {
    auto unit = std::make_unique<EditableUnit>(
        highPass, std::vector{parameterInfo(0, "Cutoff", 10, 22050, "Hz"), parameterInfo(1, "Resonance", -20, 40)});
    unit->parameterTree()->parameterWithAddress(0)->setValue(80);
    return unit;
}

float cutoff(const AudioUnit& unit) { return unit.parameterTree()->parameterWithAddress(0)->value(); }

// The names the store lists, once its save queue and the main queue have run.
std::vector<std::string> listed(const AudioUnit& unit) {
    std::optional<std::vector<std::string>> names;
    AUPresetStore::list(unit, [&](std::vector<std::string> found) {
        EXPECT_TRUE(DispatchQueue::main().isCurrent());
        names = std::move(found);
    });
    EXPECT_FALSE(names);
    VirtualTime::runPending();
    return names.value_or(std::vector<std::string>{"(not told)"});
}

// Whether loading the preset set the unit's state, once the queues have run.
bool loaded(const std::string& name, const std::shared_ptr<AudioUnit>& unit) {
    std::optional<bool> outcome;
    AUPresetStore::load(name, unit, [&](bool loaded) {
        EXPECT_TRUE(DispatchQueue::main().isCurrent());
        outcome = loaded;
    });
    EXPECT_FALSE(outcome);
    VirtualTime::runPending();
    return outcome.value_or(false);
}

TEST(AUPresetStore, KeepsOneFolderPerKindOfUnitNamedByItsDecimalCodes) {
    auto unit = makeUnit();
    EXPECT_EQ(AUPresetStore::directory(*unit), AUPresetStore::folder() / "1635083896-1752195443-1634758764");
    EXPECT_EQ(listed(*unit), std::vector<std::string>{});  // the folder does not exist yet

    // A second unit of the same kind, in another chain, sees the same presets.
    ASSERT_TRUE(AUPresetStore::save("Vocal", *unit));
    EXPECT_THAT(listed(*makeUnit()), ElementsAre("Vocal"));
}

TEST(AUPresetStore, RoundTripsTheFullStateBitForBit) {
    auto unit = makeUnit();
    unit->blob = {0, 1, 2, 0xFE, 0xFF};
    const auto saved = unit->fullState();
    ASSERT_TRUE(AUPresetStore::save("Warm", *unit));
    EXPECT_EQ(FileIO::read(AUPresetStore::directory(*unit) / "Warm.plist"), PlistValue(*saved).toBinary());

    std::shared_ptr<EditableUnit> other = makeUnit();
    other->parameterTree()->parameterWithAddress(0)->setValue(3000);
    ASSERT_TRUE(loaded("Warm", other));
    EXPECT_EQ(other->fullState(), saved);
    EXPECT_EQ(cutoff(*other), 80);
}

TEST(AUPresetStore, ASaveForLaterTakesTheStateAtOnceAndWritesItOffTheMainQueue) {
    auto unit = makeUnit();
    const auto saved = unit->fullState();
    const fs::path file = AUPresetStore::directory(*unit) / "Later.plist";
    std::vector<std::optional<std::string>> failures;
    const auto told = [&](std::optional<std::string> failure) {
        EXPECT_TRUE(DispatchQueue::main().isCurrent());
        failures.push_back(std::move(failure));
    };
    AUPresetStore::save("Later", *unit, told);
    AUPresetStore::save("../Flucht", *unit, told);
    unit->parameterTree()->parameterWithAddress(0)->setValue(3000);  // after the call: not part of the save
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(failures.empty());

    VirtualTime::runPending();
    EXPECT_EQ(failures, (std::vector<std::optional<std::string>>{std::nullopt, "Der Name taugt nicht als Dateiname"}));
    EXPECT_EQ(FileIO::read(file), PlistValue(*saved).toBinary());

    // A write that fails tells why, in the user's words.
    fs::create_directory(AUPresetStore::directory(*unit) / "Ordner.plist");
    AUPresetStore::save("Ordner", *unit, told);
    VirtualTime::runPending();
    EXPECT_EQ(failures.back(), "Ein Ordner steht an Stelle der Datei");
}

TEST(AUPresetStore, ListsPlistFilesSortedAsAReaderExpects) {
    auto unit = makeUnit();
    for (const char* name : {"beta", "Alpha", "Ärger", "Zebra"}) ASSERT_TRUE(AUPresetStore::save(name, *unit));
    AUPresetStore::save("Alpha", *unit);  // a second save replaces the first
    const fs::path folder = AUPresetStore::directory(*unit);
    FileIO::writeAtomically(folder / "Warm.PLIST", PlistValue(PlistDictionary{}).toBinary());
    FileIO::writeAtomically(folder / "notes.txt", std::string_view("x"));
    EXPECT_THAT(listed(*unit), ElementsAre("Alpha", "Ärger", "beta", "Zebra"));

    AUPresetStore::remove("beta", *unit);
    EXPECT_TRUE(fs::exists(folder / "beta.plist"));  // removed on the save queue
    AUPresetStore::remove("beta", *unit);             // a missing preset does nothing
    EXPECT_THAT(listed(*unit), ElementsAre("Alpha", "Ärger", "Zebra"));
}

TEST(AUPresetStore, RefusesNamesThatWouldLeaveTheUnitFolder) {
    struct Case {
        std::string name;
        bool valid;
    };
    const std::vector<Case> cases{
        {"Vocal", true},          {"...", true},       {"Sprache 2 – warm", true}, {".hidden", true},
        {"", false},              {".", false},        {"..", false},              {"../Escape", false},
        {"a/b", false},           {"/tmp/x", false},   {std::string("a\0b", 3), false},
        // "<name>.plist" and its temporary must fit in one file name.
        {std::string(AUPresetStore::maxNameBytes, 'a'), true}, {std::string(AUPresetStore::maxNameBytes + 1, 'a'), false},
        {std::string(300, 'a'), false},
    };
    std::shared_ptr<EditableUnit> unit = makeUnit();
    FileIO::writeAtomically(AUPresetStore::folder() / "Escape.plist", PlistValue(PlistDictionary{}).toBinary());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AUPresetStore::isValidName(c.name), c.valid);
        EXPECT_EQ(AUPresetStore::save(c.name, *unit), c.valid);
        EXPECT_EQ(loaded(c.name, unit), c.valid);
        AUPresetStore::remove(c.name, *unit);
        VirtualTime::runPending();
    }
    // Nothing was written beside the unit folders, and the file outside was not removed.
    EXPECT_TRUE(fs::exists(AUPresetStore::folder() / "Escape.plist"));
    EXPECT_FALSE(fs::exists(AUPresetStore::folder() / "b.plist"));
}

TEST(AUPresetStore, LoadingADamagedOrNonDictionaryPresetLeavesTheUnitAsItWas) {
    std::shared_ptr<EditableUnit> unit = makeUnit();
    const fs::path folder = AUPresetStore::directory(*unit);
    FileIO::writeAtomically(folder / "Array.plist", PlistValue(PlistArray{1, 2}).toBinary());
    FileIO::writeAtomically(folder / "Broken.plist", std::string_view("bplist00 nonsense"));
    for (const char* name : {"Array", "Broken", "Missing"}) {
        EXPECT_FALSE(loaded(name, unit)) << name;
    }
    EXPECT_EQ(unit->fullStatesSet, 0);

    // A unit gone before its preset was read is not brought back.
    ASSERT_TRUE(AUPresetStore::save("Warm", *unit));
    std::optional<bool> outcome;
    AUPresetStore::load("Warm", unit, [&](bool loaded) { outcome = loaded; });
    std::weak_ptr<EditableUnit> gone = unit;
    unit.reset();
    VirtualTime::runPending();
    EXPECT_EQ(outcome, false);
    EXPECT_TRUE(gone.expired());
}

// What an export or import hands back, told on the main queue.
template <typename Outcome>
struct Told {
    std::vector<Outcome> outcomes;
    auto operator()() {
        return [this](Outcome outcome) {
            EXPECT_TRUE(DispatchQueue::main().isCurrent());
            outcomes.push_back(std::move(outcome));
        };
    }
};

TEST(AUPresetStore, ExportsAndImportsSinglePresetFilesOffTheMainQueue) {
    std::shared_ptr<EditableUnit> unit = makeUnit();
    unit->blob = {7, 7, 7};
    EXPECT_EQ(AUPresetStore::exportFileName("De-Esser"), "De-Esser.ferropreset");
    EXPECT_EQ(AUPresetStore::exportFileName("Hall/Raum"), "Hall-Raum.ferropreset");

    // The state is taken at the call and written on the save queue; a file that cannot be written says so.
    const fs::path file = Paths::applicationSupport() / "Bright.ferropreset";
    const auto exported = *unit->fullState();
    Told<std::optional<std::string>> exports;
    AUPresetStore::exportPreset(file, *unit, exports());
    AUPresetStore::exportPreset(file / "inside.ferropreset", *unit, exports());
    unit->parameterTree()->parameterWithAddress(0)->setValue(3000);
    EXPECT_FALSE(fs::exists(file));
    VirtualTime::runPending();
    EXPECT_THAT(exports.outcomes, ElementsAre(std::nullopt, "Ein Teil des Pfads ist kein Ordner"));
    EXPECT_EQ(FileIO::read(file), PlistValue(exported).toBinary());

    // An existing preset of the same name is replaced by the imported state, which the unit takes only
    // once the file was read.
    std::shared_ptr<EditableUnit> target = makeUnit();
    target->parameterTree()->parameterWithAddress(0)->setValue(5000);
    ASSERT_TRUE(AUPresetStore::save("Bright", *target));
    Told<std::optional<std::string>> imports;
    AUPresetStore::importPreset(file, target, imports());
    EXPECT_EQ(target->fullStatesSet, 0);
    VirtualTime::runPending();
    EXPECT_THAT(imports.outcomes, ElementsAre("Bright"));
    EXPECT_EQ(target->fullState(), exported);
    std::shared_ptr<EditableUnit> fresh = makeUnit();
    ASSERT_TRUE(loaded("Bright", fresh));
    EXPECT_EQ(cutoff(*fresh), 80);
    EXPECT_EQ(fresh->blob, (PlistData{7, 7, 7}));

    // An XML property list is read as well; an array root, a text file or a unit gone by then change nothing.
    const fs::path xml = Paths::applicationSupport() / "Soft.plist";
    auto state = exported;
    state["parameters"] = PlistDictionary{{"0", 120.0}};
    FileIO::writeAtomically(xml, PlistValue(state).toXML());
    AUPresetStore::importPreset(xml, target, imports());
    VirtualTime::runPending();
    EXPECT_EQ(cutoff(*target), 120);

    const fs::path array = Paths::applicationSupport() / "List.ferropreset";
    FileIO::writeAtomically(array, PlistValue(PlistArray{1}).toBinary());
    const fs::path text = Paths::applicationSupport() / "Notes.ferropreset";
    FileIO::writeAtomically(text, std::string_view("hello"));
    const int applied = target->fullStatesSet;
    AUPresetStore::importPreset(array, target, imports());
    AUPresetStore::importPreset(text, target, imports());
    std::shared_ptr<EditableUnit> closed = makeUnit();
    AUPresetStore::importPreset(file, closed, imports());
    closed.reset();
    VirtualTime::runPending();
    EXPECT_THAT(imports.outcomes, ElementsAre("Bright", "Soft", std::nullopt, std::nullopt, std::nullopt));
    EXPECT_EQ(target->fullStatesSet, applied);
    EXPECT_THAT(listed(*target), ElementsAre("Bright", "Soft"));
}

TEST(AUPresetStore, TakesDroppedFilesByTheirExtensionInAnyCase) {
    const std::vector<std::pair<std::string, bool>> cases{
        {"a.ferropreset", true}, {"Warm.PLIST", true}, {"b.FerroPreset", true},
        {"c.txt", false},        {"ferropreset", false}, {"d.plist.bak", false},
    };
    for (const auto& [name, accepted] : cases) EXPECT_EQ(AUPresetStore::acceptsDroppedFile(name), accepted) << name;
}

}  // namespace
}  // namespace fw
