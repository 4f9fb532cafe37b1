// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <functional>

#include "App/Support/GraphStoreEditingFixture.hpp"
#include "App/Support/PatchChangeDescription.hpp"

namespace fw {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using Sound = AppSoundFeedback::Event;

// Runs a table of edits, each against a store of its own, first on a stopped patch and then on a
// running one, and compares what the edit leaves behind with its row. The log, the played sounds
// and the save count live in the fixture and outlast a row, so they are reset after the start and
// before the edit. The checks come in two stages: first the change the edit tells before any time
// passes, then, after the fade-out, further changes, sounds, saves and rebuild reasons.
class GraphStoreEditEndings : public test::GraphStoreEditingTest {};

// Every source and sink edit on a running and on a stopped patch: whether it rebuilds (and why) or
// keeps the running engine, the sound it plays, whether it is saved, and the one change it tells its
// observers (stopped, running), in the form of describe() with the own device as "OWN". A rebuild's
// new engine starts once the old one has faded out; what that start changes is a change of its own.
TEST_F(GraphStoreEditEndings, EachEditIsLiveOrRebuildsWithItsReasonAndPlaysItsSound) {
    struct Row {
        const char* name;
        // The edit can ask the store which pass it is in: the input volume row sets 0.4 on a
        // running patch and 0.5 on a stopped one.
        std::function<void(GraphStore&)> edit;
        /// The rebuild of a running patch; none: the engine keeps running and receives the change.
        std::optional<std::string> rebuild;
        // Compared in full after the fade-out, so an empty list demands silence from the edit and
        // from any rebuild it causes.
        std::vector<Sound> sounds;
        // Read as "at least one save": the check is mutations > 0, so the exact number is not
        // pinned.
        bool saved;
        const char* stoppedChange;
        // Kept apart from the stopped text because the routes can differ: removing mic2 tells just
        // sources{-mic2} on a stopped patch, but routes{-4} as well on a running one.
        const char* runningChange;
        /// Told by the running patch's new engine once the old one faded out.
        const char* rebuiltChange = nullptr;
    };
    // Shared by the rows that add, remove or replace an endpoint or change the pair count. It is
    // compared literally with the logged reason, so rewording that reason fails all of them.
    const std::string mutation = "Routen-Mutation";
    const std::vector<Sound> tick = {Sound::volumeChanged};
    // The uids refer to the patch built in the loop below. mic3, phones and ABC are not in it, so
    // those edits bring in something new. Switching spk2 off leaves spk playing and needs no
    // rebuild, while switching spk3 on adds an output the engine started without.
    const Row rows[] = {
        {"source gain", [](GraphStore& s) { s.setSourceGain("mic", 0.5f); }, {}, tick, true,
         "sources{~mic}",
         "sources{~mic}"},
        {"source channel gain",
         [](GraphStore& s) { s.setSourceChannelGain("mic", 1, 0.4f); },
         {},
         tick,
         true,
         "sources{~mic}",
         "sources{~mic}"},
        {"source mute", [](GraphStore& s) { s.toggleSourceMuted("mic"); }, {}, {}, true,
         "sources{~mic}",
         "sources{~mic}"},
        {"source split", [](GraphStore& s) { s.toggleSourceSplit("mic"); }, {}, {}, true,
         "sources{~mic}",
         "sources{~mic}"},
        {"levelling", [](GraphStore& s) { s.setSourceAGC("mic", true, 0.5f); }, {}, {}, true,
         "sources{~mic}",
         "sources{~mic}"},
        {"source off", [](GraphStore& s) { s.toggleSourceEnabled("mic"); }, {}, {}, true,
         "sources{~mic}",
         "sources{~mic}"},
        {"source fader range", [](GraphStore& s) { s.setSourceGainScale("mic", 2); }, {}, {}, true,
         "sources{~mic}",
         "sources{~mic}"},
        {"source tint", [](GraphStore& s) { s.setSourceTint("mic", "red"); }, {}, {}, true,
         "sources{~mic}",
         "sources{~mic}"},
        {"input volume", [](GraphStore& s) { s.setInputVolume("mic", s.isRunning() ? 0.4f : 0.5f); }, {}, tick, false,
         "inputControls{mic}",
         "inputControls{mic}"},
        {"input mute", [](GraphStore& s) { s.toggleInputHWMute("mic"); }, {}, {}, false,
         "inputControls{mic}",
         "inputControls{mic}"},
        {"play-through", [](GraphStore& s) { s.toggleInputPlayThru("mic"); }, {}, {}, false,
         "inputControls{mic}",
         "inputControls{mic}"},
        {"add source", [](GraphStore& s) { s.addSystemAudioSource(); }, mutation, {}, true,
         "sources{+fw.system-audio} routes{+4}",
         "sources{+fw.system-audio} routes{+4}",
         "errorMessage"},
        {"remove source", [](GraphStore& s) { s.removeSource("mic2"); }, mutation, {}, true,
         "sources{-mic2}",
         "sources{-mic2} routes{-4}"},
        {"replace source", [](GraphStore& s) { s.replaceSource("mic2", "mic3"); }, mutation, {}, true,
         "sources{+mic3 -mic2}",
         "sources{+mic3 -mic2} routes{~4}"},
        {"sink off, another carries", [](GraphStore& s) { s.toggleSinkEnabled("spk2"); }, {}, {}, true,
         "sinks{~spk2}",
         "sinks{~spk2}"},
        {"sink on, not in the matrix",
         [](GraphStore& s) { s.toggleSinkEnabled("spk3"); },
         "Sink-Toggle spk3",
         {},
         true,
         "sinks{~spk3}",
         "sinks{~spk3}"},
        {"sink mix gain", [](GraphStore& s) { s.setSinkMixGain("spk", 0.5f); }, {}, tick, true,
         "sinks{~spk}",
         "sinks{~spk}"},
        {"sink channel mix gain",
         [](GraphStore& s) { s.setSinkChannelMixGain("spk", 0, 0.5f); },
         {},
         tick,
         true,
         "sinks{~spk}",
         "sinks{~spk}"},
        {"sink mute", [](GraphStore& s) { s.setSinkMuted("spk", true); }, {}, {}, true,
         "sinks{~spk}",
         "sinks{~spk}"},
        {"sink split", [](GraphStore& s) { s.toggleSinkSplit("spk"); }, {}, {}, true,
         "sinks{~spk}",
         "sinks{~spk}"},
        {"sink hold at its rate", [](GraphStore& s) { s.setSinkHoldSampleRate("spk", 48000); }, {}, {}, true,
         "sinks{~spk}",
         "sinks{~spk}"},
        {"add sink", [](GraphStore& s) { s.addSink("phones"); }, mutation, {}, true,
         "sinks{+phones} routes{+2} outputControls{phones}",
         "sinks{+phones} routes{+2} outputControls{phones}"},
        {"add AirPlay sink", [](GraphStore& s) { s.addAirPlaySink("ABC", "Küche"); }, mutation, {}, true,
         "sinks{+airplay:ABC} routes{+2} outputControls{airplay:ABC}",
         "sinks{+airplay:ABC} routes{+2} outputControls{airplay:ABC}"},
        {"remove sink", [](GraphStore& s) { s.removeSink("spk2"); }, mutation, {}, true,
         "sinks{-spk2}",
         "sinks{-spk2} routes{-2}"},
        {"replace sink", [](GraphStore& s) { s.replaceSink("spk2", "phones"); }, mutation, {}, true,
         "sinks{+phones -spk2} outputControls{phones}",
         "sinks{+phones -spk2} routes{~2} outputControls{phones}"},
        // A second pair is a lane no card is in yet: the cards stay in the lanes they are in.
        {"pair count", [](GraphStore& s) { s.setSinkPairCount(kOwn, 2); }, mutation, {}, true,
         "sinks{~OWN}",
         "sinks{~OWN}"},
        {"pair gain", [](GraphStore& s) { s.setPairGain(kOwn, 0, 0.5f); }, {}, tick, true,
         "sinks{~OWN}",
         "sinks{~OWN}"},
        {"pair mute", [](GraphStore& s) { s.setPairMuted(kOwn, 0, true); }, {}, {}, true,
         "sinks{~OWN}",
         "sinks{~OWN}"},
        {"pair name", [](GraphStore& s) { s.setPairName(kOwn, 0, "Spiel"); }, {}, {}, true,
         "sinks{~OWN}",
         "sinks{~OWN}"},
        {"output volume", [](GraphStore& s) { s.setOutputVolume("spk", 0.3f); }, {}, tick, false,
         "outputControls{spk}",
         "outputControls{spk}"},
        {"output mute", [](GraphStore& s) { s.toggleOutputMute("spk"); }, {}, {}, false,
         "outputControls{spk}",
         "outputControls{spk}"},
    };
    // The stopped pass expects no rebuild even from rows that name a reason.
    for (const bool running : {false, true}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (running ? ", running" : ", stopped"));
            auto spk3 = device("spk3");
            // Must be set before the patch is built, so that a running engine starts without spk3
            // and the toggle has to bring it in.
            spk3.enabled = spk3.connected = false;
            // A new store for each row and pass keeps edits apart: the row that removes mic2 would
            // otherwise leave nothing for the one that replaces it.
            auto store = patch({device("mic"), device("mic2")}, {device("spk"), device("spk2"), spk3});
            if (running) {
                start(*store);
                ASSERT_TRUE(store->isRunning());
            }
            // As the device store keeps them: the hardware read, so the endings report only what changes.
            test::internals(*store).refreshOutputVolumes();
            // Both reads come before the observers are connected; a change told by either would
            // otherwise count against the single one expected.
            test::internals(*store).refreshInputControls();
            // Kept for the identity check at the end, where an equal pointer shows that the engine
            // was not exchanged.
            const PatchEngine* engine = store->engine();
            // A start logs a rebuild reason too, and earlier rows have left theirs here, so
            // without this reset the list would hold more than the edit's own.
            log.clear();
            sounds.played.clear();
            mutations = 0;
            std::vector<std::string> changes;
            int published = 0;
            const auto watching = store->changed.connect([&](const PatchChange& change) {
                std::string text = test::describe(change);
                // Each pass replaces one occurrence and searches again from the front until none
                // is left, so a text naming the device twice is handled too.
                for (std::size_t at; (at = text.find(kOwn)) != std::string::npos;) text.replace(at, kOwn.size(), "OWN");
                changes.push_back(text);
            });
            const auto counting = store->publishedChanged.connect([&] { ++published; });

            row.edit(*store);
            // Checked before the clock moves: the change has to be told within the edit's own
            // call, and exactly once.
            EXPECT_THAT(changes, ElementsAre(running ? row.runningChange : row.stoppedChange));
            // Also taken before the fade-out, so a publication caused by the new engine's start is
            // not counted here.
            EXPECT_EQ(published, 1);
            letFadeOutPlay();
            // Drops the change already checked, leaving what came during the fade-out. The guard
            // matters because a failed EXPECT does not end the test, and erasing from an empty
            // vector is undefined.
            if (!changes.empty()) changes.erase(changes.begin());
            if (running && row.rebuiltChange)
                EXPECT_THAT(changes, ElementsAre(row.rebuiltChange));
            else
                EXPECT_THAT(changes, IsEmpty());
            EXPECT_THAT(sounds.played, ElementsAreArray(row.sounds));
            EXPECT_EQ(mutations > 0, row.saved);
            // The reason is dereferenced only when the row has one; ElementsAre with a single
            // entry also rules out a second rebuild.
            if (running && row.rebuild) {
                EXPECT_THAT(rebuildReasons(), ElementsAre(*row.rebuild));
            } else {
                EXPECT_THAT(rebuildReasons(), IsEmpty());
                EXPECT_EQ(store->engine(), engine);
            }
            // Comes after the last check, so whatever stopping tells, plays or logs is not held
            // against the row.
            store->stop();
        }
    }
}

}  // namespace
}  // namespace fw
