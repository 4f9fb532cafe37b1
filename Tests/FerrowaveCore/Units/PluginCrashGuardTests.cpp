// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include "AudioUnits/AudioUnit.hpp"
#include "AudioUnits/SimulatedPlugIn.hpp"
#include "FerrowaveCore/Units/AudioUnitDescriptor.hpp"
#include "FerrowaveCore/Units/PluginCrashGuard.hpp"
#include "Foundation/FileIO.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualTime.hpp"
#include "Support/TestEnvironment.hpp"

namespace fw {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Verdict = PluginCrashGuard::Verdict;

// Tests the guard that notes in a marker file which plug-ins are being loaded, so that ids still
// there at the next launch become suspects. begin lists an id and end takes it off after a grace
// time; resolveSuspectsFromLastLaunch turns leftovers into verdicts and records them in two
// UserDefaults lists, forced out of process and skipped. The state is thus split between memory,
// the marker file and the defaults. Dropping only the memory part is how a crash is imitated. Time
// is virtual, so a delayed end takes effect only when a test advances it.
class PluginCrashGuardTest : public ::testing::Test {
protected:
    void SetUp() override { PluginCrashGuard::forgetInMemoryState(); }
    void TearDown() override { PluginCrashGuard::forgetInMemoryState(); }

    // No value means that there is no file, which the tests tell apart from an empty one.
    static std::optional<std::string> marker() { return FileIO::readText(PluginCrashGuard::markerURL()); }
    static void writeMarker(std::string_view text) {
        FileIO::writeAtomically(PluginCrashGuard::markerURL(), text);
    }

    // No value means that nothing is stored under the key, unlike a stored empty list.
    static std::optional<std::vector<std::string>> list(std::string_view key) {
        return UserDefaults::standard().stringArrayValue(key);
    }
    static void setList(std::string_view key, std::vector<std::string> ids) {
        UserDefaults::standard().set(key, PlistValue(PlistArray(ids.begin(), ids.end())));
    }

    static void advance(double seconds) { VirtualTime::advance(fromSeconds(seconds)); }
};

TEST_F(PluginCrashGuardTest, AnIdStaysListedUntilTheGraceTimeAfterTheLastOverlappingLoadEnds) {
    EXPECT_EQ(PluginCrashGuard::markerURL(), test::testHome() / "plugin-load-inflight.txt");
    PluginCrashGuard::begin("b");
    PluginCrashGuard::begin("a");
    PluginCrashGuard::begin("a");
    // Open loads are counted per id, but the file lists each id once and in sorted order.
    EXPECT_EQ(marker(), "a\nb");

    // With 20 s of grace, the ends at 0 s and 5 s take effect at 20 s and 25 s; the checks at 20.5
    // s and 25.5 s fall just after each.
    PluginCrashGuard::end("a");
    advance(5);
    PluginCrashGuard::end("a");
    advance(15.5);  // the first end has run: one load of "a" is still open
    EXPECT_EQ(marker(), "a\nb");
    advance(5);
    EXPECT_EQ(marker(), "b");
    PluginCrashGuard::end("b");
    advance(19.9);
    EXPECT_EQ(marker(), "b");
    advance(0.2);
    // The file goes with its last id instead of staying behind empty.
    EXPECT_FALSE(std::filesystem::exists(PluginCrashGuard::markerURL()));

    PluginCrashGuard::setGraceSeconds(2);
    PluginCrashGuard::begin("c");
    PluginCrashGuard::end("c");
    advance(1.9);
    EXPECT_EQ(marker(), "c");
    advance(0.2);
    EXPECT_EQ(marker(), std::nullopt);
}

TEST_F(PluginCrashGuardTest, ClearAllForgetsOpenLoadsSoThatLateAndUnmatchedEndsDoNoHarm) {
    PluginCrashGuard::begin("a");
    PluginCrashGuard::begin("a");
    PluginCrashGuard::end("a");
    PluginCrashGuard::clearAll();
    EXPECT_EQ(marker(), std::nullopt);
    // The end given before clearAll would come due here; it must not bring the marker back.
    advance(20);
    EXPECT_EQ(marker(), std::nullopt);

    // Had clearAll kept the count, this load would stay listed after its end.
    PluginCrashGuard::begin("a");
    PluginCrashGuard::begin("b");
    PluginCrashGuard::end("a");
    PluginCrashGuard::end("q");  // never begun
    advance(20);
    // The unmatched end of "q" takes nothing off, and "b" stays because its load never ended.
    EXPECT_EQ(marker(), "b");
}

TEST_F(PluginCrashGuardTest, SuspectsMoveOutOfProcessFirstAndAreSkippedWhenAlreadyForcedOrSkipped) {
    // Blank lines yield no ids, and the suspects come back sorted although "b" stands first.
    writeMarker("b\n\na\n");
    // "b" is already forced out of process, so a further crash gets it skipped, while "a" takes
    // the first step and is only forced.
    setList(AudioUnitDescriptor::forcedOutOfProcessDefaultsKey, {"z", "b"});
    setList(PluginCrashGuard::skippedDefaultsKey, {"y", "x", "y"});

    EXPECT_THAT(PluginCrashGuard::resolveSuspectsFromLastLaunch(),
                ElementsAre(PluginCrashGuard::Suspect{"a", Verdict::outOfProcess},
                            PluginCrashGuard::Suspect{"b", Verdict::skipped}));
    EXPECT_THAT(*list(AudioUnitDescriptor::forcedOutOfProcessDefaultsKey), ElementsAre("z", "b", "a"));
    // Adding "b" rewrites the skip list sorted and without duplicates: y, x, y becomes b, x, y.
    EXPECT_THAT(*list(PluginCrashGuard::skippedDefaultsKey), ElementsAre("b", "x", "y"));
    // The marker is used up, so the same crash is not judged again at the next launch.
    EXPECT_FALSE(std::filesystem::exists(PluginCrashGuard::markerURL()));

    // A suspect already on the skip list stays there.
    writeMarker("x");
    // "x" is not on the forced list, yet it is not sent there first: being on the skip list
    // decides.
    EXPECT_THAT(PluginCrashGuard::resolveSuspectsFromLastLaunch(),
                ElementsAre(PluginCrashGuard::Suspect{"x", Verdict::skipped}));
    EXPECT_THAT(*list(PluginCrashGuard::skippedDefaultsKey), ElementsAre("b", "x", "y"));
}

TEST_F(PluginCrashGuardTest, MarkerFilesWithoutIdsLeaveTheSkipListUntouched) {
    // No file, an empty one, line breaks alone, and bytes that are not valid UTF-8. The last
    // literal is split because the hex escape would otherwise take in the "a".
    const std::optional<std::string> markers[] = {std::nullopt, "", "\n\n",
                                                  "\xff\xfe"
                                                  "a"};
    for (const auto& text : markers) {
        SCOPED_TRACE(text.value_or("(no file)"));
        if (text) writeMarker(*text);
        setList(PluginCrashGuard::skippedDefaultsKey, {"y", "x"});
        EXPECT_THAT(PluginCrashGuard::resolveSuspectsFromLastLaunch(), IsEmpty());
        // The unsorted order shows that the list was not written again, since a rewrite would have
        // sorted it.
        EXPECT_THAT(*list(PluginCrashGuard::skippedDefaultsKey), ElementsAre("y", "x"));
        EXPECT_EQ(list(AudioUnitDescriptor::forcedOutOfProcessDefaultsKey), std::nullopt);
    }
}

TEST_F(PluginCrashGuardTest, UnskipStoresTheListEvenWhenTheIdIsNotOnIt) {
    PluginCrashGuard::unskip("a");
    EXPECT_THAT(list(PluginCrashGuard::skippedDefaultsKey), ::testing::Optional(IsEmpty()));

    setList(PluginCrashGuard::skippedDefaultsKey, {"a", "b", "a"});
    EXPECT_TRUE(PluginCrashGuard::isSkipped("a"));
    PluginCrashGuard::unskip("a");
    // Both entries of "a" are gone, not just the first.
    EXPECT_THAT(*list(PluginCrashGuard::skippedDefaultsKey), ElementsAre("b"));
    EXPECT_FALSE(PluginCrashGuard::isSkipped("a"));
    EXPECT_TRUE(PluginCrashGuard::isSkipped("b"));

    // A plain string in place of an array counts as no list, even if its text equals the id.
    UserDefaults::standard().set(PluginCrashGuard::skippedDefaultsKey, PlistValue("b"));
    EXPECT_FALSE(PluginCrashGuard::isSkipped("b"));
}

// What the next launch makes of a plug-in that took the process down while it loaded.
TEST_F(PluginCrashGuardTest, RepeatedCrashesWhileLoadingMoveAPlugInOutOfProcessAndThenSkipIt) {
    SimulatedPlugIn p;
    p.description = {AudioComponentCode::effect, fourCharCode("crsh"), fourCharCode("Tst4"), 0, 0};
    p.name = "Fremd: Absturz";
    auto installed = SimulatedPlugIn::install(p);
    const AudioUnitDescriptor descriptor{"Absturz", p.description.componentType,
                                         p.description.componentSubType, p.description.componentManufacturer,
                                         "Fremd"};
    auto loadOnce = [&] {
        std::shared_ptr<AudioUnit> unit;
        std::exception_ptr error;
        PluginCrashGuard::begin(descriptor.id());
        descriptor.instantiate([&](std::shared_ptr<AudioUnit> u, std::exception_ptr e) {
            unit = std::move(u);
            error = std::move(e);
            // This only starts the grace time, so the id is still in the marker when loadOnce
            // returns, whether the load succeeded or failed.
            PluginCrashGuard::end(descriptor.id());
        });
        VirtualTime::runPending();
        return std::make_pair(unit, error);
    };
    // Memory is lost as in a crash, while the marker and the two lists survive for the next launch
    // to read.
    auto crashAndRelaunch = [] {
        PluginCrashGuard::forgetInMemoryState();
        return PluginCrashGuard::resolveSuspectsFromLastLaunch();
    };

    EXPECT_TRUE(loadOnce().first->isLoadedInProcess());
    EXPECT_TRUE(PluginCrashGuard::thirdPartyLoadedInProcess());
    advance(10);  // within the grace time
    EXPECT_THAT(crashAndRelaunch(),
                ElementsAre(PluginCrashGuard::Suspect{descriptor.id(), Verdict::outOfProcess}));
    // The flag belongs to the process's memory, so it is gone after the relaunch, and the load out
    // of process below does not set it.
    EXPECT_FALSE(PluginCrashGuard::thirdPartyLoadedInProcess());

    EXPECT_FALSE(loadOnce().first->isLoadedInProcess());
    EXPECT_FALSE(PluginCrashGuard::thirdPartyLoadedInProcess());
    // No time has passed since the load, so its id is still listed; as it is already forced out of
    // process, the verdict is now to skip it.
    EXPECT_THAT(crashAndRelaunch(),
                ElementsAre(PluginCrashGuard::Suspect{descriptor.id(), Verdict::skipped}));

    const auto refused = loadOnce();
    // Rethrowing a null exception pointer is undefined, so the test has to stop here if there is
    // no error.
    ASSERT_TRUE(refused.second);
    try {
        std::rethrow_exception(refused.second);
    } catch (const AudioUnitError& e) {
        EXPECT_EQ(e, AudioUnitError::skippedAfterCrash("Absturz"));
    }

    // Added anew by hand: loads again, out of process; a clean run leaves no suspects.
    PluginCrashGuard::unskip(descriptor.id());
    // unskip clears only the skip list; the id is still on the forced list, hence out of process.
    EXPECT_FALSE(loadOnce().first->isLoadedInProcess());
    advance(20);
    EXPECT_THAT(crashAndRelaunch(), IsEmpty());
}

}  // namespace
}  // namespace fw
