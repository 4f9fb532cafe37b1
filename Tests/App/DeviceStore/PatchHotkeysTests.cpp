// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>


#include "App/DeviceStore/PatchHotkeys.hpp"
#include "App/Support/GraphStoreFixture.hpp"
#include "Foundation/UserDefaults.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using Action = HotkeyAction;

/// Two patches over three microphones playing a sine: "A" hears mic1 and mic2 (muted) and a program
/// on speaker "spkA"; "B" hears mic3 on "spkB". Every mutation is counted per patch.
class PatchHotkeysTest : public test::GraphStoreTest {
protected:
    // Targets and cards name a patch by its id, so the tests need ids that are known before the
    // patches are built. The mutation counts use the same ids as keys.
    static inline const UUID kA = *UUID::fromString("0A000000-0000-4000-8000-000000000024");
    static inline const UUID kB = *UUID::fromString("0B000000-0000-4000-8000-000000000024");

    // The microphones and speakers are registered before the patches that name them. A is pushed
    // first and B last, which a() and b() rely on.
    PatchHotkeysTest() {
        for (const char* uid : {"mic1", "mic2", "mic3"}) {
            addDevice(inputDevice(uid));
            hardware.setInputSignal(uid, SimulatedSignal::sine(1000, 0.5f));
        }
        for (const char* uid : {"spkA", "spkB"}) addDevice(outputDevice(uid));
        PatchEndpoint muted = device("mic2");
        muted.muted = true;
        // The order of the sources matters: the program comes third, and the hold test reads it as
        // sources()[2].
        patches.push_back(patch(kA, "A", {device("mic1"), muted, program("org.example.player7")}, "spkA"));
        patches.push_back(patch(kB, "B", {device("mic3")}, "spkB"));
    }

    // Builds a patch with one sink and announces its own device, which then appears as a further
    // sink after the given one.
    std::unique_ptr<GraphStore> patch(const UUID& id, std::string name, std::vector<PatchEndpoint> sources,
                                      std::string sink) {
        auto store = makeStore(PatchConfig{.id = id,
                                           .name = std::move(name),
                                           .sources = std::move(sources),
                                           .sinks = {device(std::move(sink))}});
        publishOwnDevice(*store);
        showDevices(*store);
        // The counter is attached last, so changes made while the patch is set up are not counted.
        // The id is captured by value because it arrives by reference, and one test passes a
        // temporary.
        store->setOnMutation([this, id] { ++mutations[id]; });
        return store;
    }

    GraphStore& a() { return *patches[0]; }
    // Taken from the back, so it still names B after A has been erased from the front. From then
    // on a() would name B too.
    GraphStore& b() { return *patches.back(); }

    /// The mute of mic1, mic2, mic3.
    std::vector<bool> mutes() { return {muted(a(), "mic1"), muted(a(), "mic2"), muted(b(), "mic3")}; }
    // An unknown uid also reads as not muted, so a false here does not prove that the source
    // exists.
    static bool muted(const GraphStore& store, std::string_view uid) {
        for (const auto& s : store.sources())
            if (s.uid == uid) return s.muted;
        return false;
    }
    // Needs three values, for mic1, mic2 and mic3 in that order. The calls go through the stores
    // and can raise the mutation counts, so a test that counts has to clear or copy them
    // afterwards.
    void setMutes(std::vector<bool> m) {
        a().setSourceMuted("mic1", m[0]);
        a().setSourceMuted("mic2", m[1]);
        b().setSourceMuted("mic3", m[2]);
    }

    // Sends one key edge. Press and release share the fixture's holds, which is how a release
    // finds what its press recorded. Without a selected patch, a target that names none falls back
    // to a running patch or the first.
    void perform(Action action, bool pressed, HotkeyTarget target, GraphStore* selected = nullptr,
                 int step = 5) {
        const HotkeyBinding binding{.target = std::move(target), .stepPercent = step};
        PatchHotkeys::perform(action, pressed, binding, patches, selected, holds);
    }

    std::vector<std::unique_ptr<GraphStore>> patches;
    PatchHotkeys::HoldSnapshot holds;
    // A patch that never changed has no entry, and operator[] then reads as 0. Comparing the whole
    // map with an earlier copy shows that no patch changed.
    std::map<UUID, int> mutations;
};

TEST_F(PatchHotkeysTest, HoldActionsGiveEveryMicrophoneBackTheMuteItHadAtThePress) {
    // The levels are measured on A's speaker, so A alone is started. The mutes of B are checked
    // while it is stopped.
    start(a());
    ASSERT_TRUE(a().isRunning());
    EXPECT_NEAR(level("spkA", 0), kSineRMS, 2e-3f);  // mic1 alone

    // Push-to-talk opens every microphone of both patches, the muted one heard at once.
    perform(Action::pushToTalk, true, HotkeyTarget::allMicrophones());
    EXPECT_THAT(mutes(), ElementsAre(false, false, false));
    // Time is virtual here. It has to be advanced before the level is read, so that the output
    // reflects the new mutes.
    VirtualTime::advance(200ms);
    // Both microphones play the same sine in phase, so their amplitudes add up to twice the level
    // of one, not to the 1.41 times of unrelated signals.
    EXPECT_NEAR(level("spkA", 0), 2 * kSineRMS, 4e-3f);
    // What the user changes while the key is down is overwritten at the release.
    a().setSourceMuted("mic1", true);
    // The press recorded false, true, false. Writing that back reopens mic1, although it was muted
    // by hand in between.
    perform(Action::pushToTalk, false, HotkeyTarget::allMicrophones());
    EXPECT_THAT(mutes(), ElementsAre(false, true, false));
    EXPECT_TRUE(holds.empty());
    VirtualTime::advance(200ms);
    EXPECT_NEAR(level("spkA", 0), kSineRMS, 2e-3f);
    // The program source is no microphone.
    EXPECT_FALSE(a().sources()[2].muted);

    // Push-to-mute leaves the muted one muted.
    perform(Action::pushToMute, true, HotkeyTarget::allMicrophones());
    EXPECT_THAT(mutes(), ElementsAre(true, true, true));
    VirtualTime::advance(200ms);
    EXPECT_LT(level("spkA", 0), 1e-4f);
    perform(Action::pushToMute, false, HotkeyTarget::allMicrophones());
    EXPECT_THAT(mutes(), ElementsAre(false, true, false));

    // Both held at once: each restores its own record, the one released last wins.
    perform(Action::pushToTalk, true, HotkeyTarget::allMicrophones());
    // Push-to-talk has recorded false, true, false and opened everything, so push-to-mute records
    // false, false, false. Releasing talk first brings mic2's mute back, then releasing mute
    // writes its own record and leaves mic2 open.
    perform(Action::pushToMute, true, HotkeyTarget::allMicrophones());
    perform(Action::pushToTalk, false, HotkeyTarget::allMicrophones());
    EXPECT_THAT(mutes(), ElementsAre(false, true, false));
    perform(Action::pushToMute, false, HotkeyTarget::allMicrophones());
    EXPECT_THAT(mutes(), ElementsAre(false, false, false));

    // A patch removed while the key is down is gone; the others still get their mutes back.
    setMutes({true, true, true});
    perform(Action::pushToTalk, true, HotkeyTarget::allMicrophones());
    a().stop();  // as the device store removes a patch
    // The hold still has a record for the erased patch. The release must find the patches by id,
    // because B has now moved to index 0.
    patches.erase(patches.begin());
    perform(Action::pushToTalk, false, HotkeyTarget::allMicrophones());
    EXPECT_TRUE(muted(b(), "mic3"));

    // A release without a press does nothing.
    const auto before = mutations;
    // The earlier push-to-mute releases have used up their records, so there is nothing to restore
    // and no store is called.
    perform(Action::pushToMute, false, HotkeyTarget::allMicrophones());
    EXPECT_EQ(mutations, before);
}

TEST_F(PatchHotkeysTest, AHoldOnOneSourceTouchesOnlyIt) {
    perform(Action::pushToTalk, true, HotkeyTarget::source(kA, "mic2"));
    EXPECT_THAT(mutes(), ElementsAre(false, false, false));
    perform(Action::pushToTalk, false, HotkeyTarget::source(kA, "mic2"));
    EXPECT_THAT(mutes(), ElementsAre(false, true, false));

    // A device target does not narrow the microphones to its patch.
    perform(Action::pushToMute, true, HotkeyTarget::device(kB));
    // The target names B, yet mic1 of A is muted as well: hold actions narrow to a source target,
    // not to a device target.
    EXPECT_THAT(mutes(), ElementsAre(true, true, true));
    perform(Action::pushToMute, false, HotkeyTarget::device(kB));
    EXPECT_THAT(mutes(), ElementsAre(false, true, false));

    // A source that is gone, or a patch that is gone, changes nothing at either edge.
    const auto before = mutations;
    // The second target has a uid that exists in A but an unknown patch id, so the uid alone must
    // not match. Unlike the mute toggle, a hold does not fall back to all microphones.
    for (const HotkeyTarget& gone :
         {HotkeyTarget::source(kA, "mic9"), HotkeyTarget::source(UUID::random(), "mic1")}) {
        perform(Action::pushToMute, true, gone);
        perform(Action::pushToMute, false, gone);
    }
    EXPECT_THAT(mutes(), ElementsAre(false, true, false));
    EXPECT_EQ(mutations, before);
}

TEST_F(PatchHotkeysTest, MicMuteTogglesTheNamedSourceOrElseAllMicrophonesAsAWhole) {
    struct Case {
        const char* what;
        std::vector<bool> before;
        HotkeyTarget target;
        std::vector<bool> after;
    };
    // A source that cannot be found falls back to all microphones. These are switched together: if
    // one is open, all become muted, and they open only when all were muted. From false, true,
    // false the result is therefore true, true, true, where flipping each would give true, false,
    // true.
    const std::vector<Case> cases{
        {"one source", {false, true, false}, HotkeyTarget::source(kA, "mic2"), {false, false, false}},
        {"a deleted source", {false, true, false}, HotkeyTarget::source(kA, "gone"), {true, true, true}},
        {"a deleted patch",
         {false, true, false},
         HotkeyTarget::source(UUID::random(), "mic2"),
         {true, true, true}},
        {"some muted", {false, true, false}, HotkeyTarget::allMicrophones(), {true, true, true}},
        {"none muted", {false, false, false}, HotkeyTarget::activeDevice(), {true, true, true}},
        {"all muted", {true, true, true}, HotkeyTarget::allMicrophones(), {false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case sets its own starting mutes, so the result of the case before does not carry
        // over.
        setMutes(c.before);
        perform(Action::micMute, true, c.target);
        EXPECT_THAT(mutes(), ::testing::ElementsAreArray(c.after));
        perform(Action::micMute, false, c.target);  // releases do nothing
        EXPECT_THAT(mutes(), ::testing::ElementsAreArray(c.after));
    }
}

TEST_F(PatchHotkeysTest, TheMicrophoneWideMuteTouchesOnlyMicrophonesThatDiffer) {
    // One open microphone, in B, is enough for the whole to count as not muted, so the toggle
    // mutes instead of opening.
    setMutes({true, true, false});
    EXPECT_FALSE(PatchHotkeys::hardwareSourcesMuted(patches));
    // setMutes has just raised the counts. Clearing them leaves only what the toggle itself
    // changes.
    mutations.clear();
    PatchHotkeys::toggleHardwareMute(patches);
    EXPECT_TRUE(PatchHotkeys::hardwareSourcesMuted(patches));
    EXPECT_EQ(mutations[kA], 0);  // both of A's were muted already
    EXPECT_EQ(mutations[kB], 1);

    // Without a microphone there is nothing to call muted and nothing to change.
    std::vector<std::unique_ptr<GraphStore>> none;
    // The patch's one source is a program, which does not count as a microphone. The answer has to
    // be false here, although "every microphone is muted" would hold trivially for an empty set.
    none.push_back(patch(UUID::random(), "C", {program("org.example.player7")}, "spkA"));
    EXPECT_FALSE(PatchHotkeys::hardwareSourcesMuted(none));
    PatchHotkeys::toggleHardwareMute(none);
    EXPECT_FALSE(none[0]->sources()[0].muted);
    EXPECT_FALSE(PatchHotkeys::hardwareSourcesMuted({}));
}

TEST_F(PatchHotkeysTest, MasterStepsFollowTheFaderTaper) {
    struct Case {
        float gain;
        float sign;
        bool linear;
        float expected;
    };
    // Below 1 the tapered step moves the cube root of the gain: 0.5 has position 0.7937, plus 0.05
    // gives 0.8437, cubed 0.6006. From 1 upwards position and gain are equal, so 0.99 goes from
    // 0.99666 to 1.046656 without cubing. The gain stays within 0 and 2, and -0.3 counts as 0,
    // giving 0.05 cubed.
    const Case cases[] = {
        {0.5f, 1, false, 0.600572f},  {1.0f, 1, false, 1.05f},      {1.0f, -1, false, 0.857375f},
        {0.99f, 1, false, 1.046656f}, {2.0f, 1, false, 2.0f},       {0.0f, -1, false, 0.0f},
        {0.5f, 1, true, 0.55f},       {-0.3f, 1, false, 0.000125f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.gain << (c.sign > 0 ? " up" : " down") << (c.linear ? " linear" : ""));
        // The taper is a stored preference, not part of the binding. It is written for every case
        // so that none inherits the setting of the one before.
        UserDefaults::standard().set("gainTaperLinear", PlistValue(c.linear));
        a().setOutputGain(c.gain);
        perform(c.sign > 0 ? Action::masterUp : Action::masterDown, true, HotkeyTarget::device(kA));
        EXPECT_NEAR(a().outputGain(), c.expected, 1e-6f);
    }
    // The binding's step counts; B is not touched.
    UserDefaults::standard().set("gainTaperLinear", PlistValue(true));
    a().setOutputGain(1.0f);
    // With the linear taper a step of 25 percent takes 0.25 off the gain itself, from 1.0 to 0.75.
    perform(Action::masterDown, true, HotkeyTarget::device(kA), nullptr, 25);
    EXPECT_FLOAT_EQ(a().outputGain(), 0.75f);
    EXPECT_FLOAT_EQ(b().outputGain(), 1.0f);
}

TEST_F(PatchHotkeysTest, PatchActionsActOnTheResolvedPatch) {
    const UUID gone = UUID::random();
    struct Case {
        const char* what;
        HotkeyTarget target;
        bool selectB;
        bool runB;
        GraphStore* expected;  // null: no patch
    };
    // A device target whose patch is gone falls back to the active patch, but a source target
    // resolves to nothing. A source target needs only its patch to exist, not the source. The
    // active patch is the selected one, else the first running, else the first.
    const std::vector<Case> cases{
        {"named patch", HotkeyTarget::device(kB), false, false, &b()},
        {"deleted patch: the active one", HotkeyTarget::device(gone), false, false, &a()},
        {"source target of a deleted patch", HotkeyTarget::source(gone, "mic1"), false, false, nullptr},
        {"source target: its patch", HotkeyTarget::source(kB, "gone"), false, false, &b()},
        {"nothing selected or running: the first", HotkeyTarget::activeDevice(), false, false, &a()},
        {"the first running", HotkeyTarget::activeDevice(), false, true, &b()},
        {"the selected", HotkeyTarget::allMicrophones(), true, false, &b()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Sets just the running flag, without starting an engine, because resolving looks at
        // nothing more.
        test::internals(b()).setIsRunning(c.runB);
        GraphStore* selected = c.selectB ? &b() : nullptr;
        EXPECT_EQ(PatchHotkeys::resolve(c.target, patches, selected), c.expected);
        perform(Action::masterMute, true, c.target, selected);
        // When no patch is expected, both comparisons are false, so neither output may have been
        // muted.
        EXPECT_EQ(a().outputMuted(), c.expected == &a());
        EXPECT_EQ(b().outputMuted(), c.expected == &b());
        perform(Action::masterMute, false, c.target, selected);  // releases do nothing
        // Master mute toggles, so the patch has to be unmuted again or the next case that resolves
        // to it would open it.
        if (c.expected) c.expected->setOutputMuted(false);
    }
    test::internals(b()).setIsRunning(false);
    EXPECT_EQ(PatchHotkeys::activeDevice({}, nullptr), nullptr);

    // The patch toggle stops a running patch and starts a stopped one with every source tried again.
    start(a());
    ASSERT_TRUE(a().isRunning());
    perform(Action::patchToggle, true, HotkeyTarget::device(kA));
    EXPECT_FALSE(a().isRunning());
    // Places mic1 among the excluded sources by hand, so that the empty set after the restart
    // shows that the toggle cleared it.
    test::internals(a()).setExcludedSourceUIDs({"mic1"});
    // Drops the entries of the first start, so the log holds the rebuilds of the restart alone.
    log.clear();
    perform(Action::patchToggle, true, HotkeyTarget::device(kA));
    letFadeOutPlay();  // the start waits for the stopped engine's fade
    EXPECT_TRUE(a().isRunning());
    EXPECT_TRUE(a().excludedSourceUIDs().empty());
    EXPECT_THAT(rebuildReasons("A"), ElementsAre("Start"));
    // The source target names a patch that is gone and resolves to nothing, so the running patch A
    // must not be stopped in its place.
    perform(Action::patchToggle, true, HotkeyTarget::source(gone, "mic1"));
    EXPECT_TRUE(a().isRunning());
}

TEST_F(PatchHotkeysTest, CardHotkeysToggleTheirElementAndKnowWhetherItStillExists) {
    a().addChain();
    const UUID chain = a().chains().back().id;
    const std::string own = a().ownDeviceUID();
    // Pairs belong to the patch's own device and are counted from 0. With two of them, 1 is the
    // last valid index and 2 is the first beyond the end.
    a().setSinkPairCount(own, 2);
    ASSERT_EQ(a().sinks().back().pairCount, 2);

    EXPECT_TRUE(PatchHotkeys::cardExists(HotkeyCard::source(kA, "mic1"), patches));
    PatchHotkeys::performCard(HotkeyCard::source(kA, "mic1"), patches);
    EXPECT_TRUE(muted(a(), "mic1"));

    EXPECT_TRUE(PatchHotkeys::cardExists(HotkeyCard::sink(kA, "spkA"), patches));
    PatchHotkeys::performCard(HotkeyCard::sink(kA, "spkA"), patches);
    EXPECT_FALSE(a().sinks()[0].enabled);

    EXPECT_TRUE(PatchHotkeys::cardExists(HotkeyCard::chain(kA, chain), patches));
    PatchHotkeys::performCard(HotkeyCard::chain(kA, chain), patches);
    EXPECT_FALSE(a().chains().back().enabled);

    EXPECT_TRUE(PatchHotkeys::cardExists(HotkeyCard::pair(kA, 1), patches));
    PatchHotkeys::performCard(HotkeyCard::pair(kA, 1), patches);
    EXPECT_TRUE(a().isPairMuted(own, 1));
    // A second press has to undo the first, which shows that the card toggles rather than just
    // mutes.
    PatchHotkeys::performCard(HotkeyCard::pair(kA, 1), patches);
    EXPECT_FALSE(a().isPairMuted(own, 1));

    // Gone: the element, the patch, or a pair beyond the own device's pairs. A press then changes nothing
    // (the pair store refuses pairs beyond the count).
    const auto before = mutations;
    // Some of these elements do exist, but in the other patch: spkB is a sink of B and mic1 a
    // source of A. A card therefore matches only within the patch it names. The pair indexes 2 and
    // -1 lie just outside the range on either side.
    for (const HotkeyCard& card :
         {HotkeyCard::source(kA, "mic9"), HotkeyCard::sink(kA, "spkB"), HotkeyCard::chain(kA, UUID::random()),
          HotkeyCard::pair(kA, 2), HotkeyCard::pair(kA, -1), HotkeyCard::source(UUID::random(), "mic1"),
          HotkeyCard::pair(UUID::random(), 0), HotkeyCard::source(kB, "mic1")}) {
        EXPECT_FALSE(PatchHotkeys::cardExists(card, patches));
        PatchHotkeys::performCard(card, patches);
    }
    // Equal counts show that no store reported a change for these cards, beyond the elements
    // checked one by one above.
    EXPECT_EQ(mutations, before);
    EXPECT_FALSE(a().isPairMuted(own, 2));
}

}  // namespace
}  // namespace fw
