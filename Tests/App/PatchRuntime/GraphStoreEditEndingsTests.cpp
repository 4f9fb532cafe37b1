// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <functional>

#include "App/Support/GraphStoreEditingFixture.hpp"

namespace fw {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using Sound = AppSoundFeedback::Event;

class GraphStoreEditEndings : public test::GraphStoreEditingTest {};

// Every source and sink edit on a running and on a stopped patch: whether it rebuilds (and why) or
// keeps the running engine, the sound it plays, and whether it is saved.
TEST_F(GraphStoreEditEndings, EachEditIsLiveOrRebuildsWithItsReasonAndPlaysItsSound) {
    struct Row {
        const char* name;
        std::function<void(GraphStore&)> edit;
        /// The rebuild of a running patch; none: the engine keeps running and receives the change.
        std::optional<std::string> rebuild;
        std::vector<Sound> sounds;
        bool saved;
    };
    const std::string mutation = "Routen-Mutation";
    const std::vector<Sound> tick = {Sound::volumeChanged};
    const Row rows[] = {
        {"source gain", [](GraphStore& s) { s.setSourceGain("mic", 0.5f); }, {}, tick, true},
        {"source channel gain",
         [](GraphStore& s) { s.setSourceChannelGain("mic", 1, 0.4f); },
         {},
         tick,
         true},
        {"source mute", [](GraphStore& s) { s.toggleSourceMuted("mic"); }, {}, {}, true},
        {"source split", [](GraphStore& s) { s.toggleSourceSplit("mic"); }, {}, {}, true},
        {"levelling", [](GraphStore& s) { s.setSourceAGC("mic", true, 0.5f); }, {}, {}, true},
        {"source off", [](GraphStore& s) { s.toggleSourceEnabled("mic"); }, {}, {}, true},
        {"source fader range", [](GraphStore& s) { s.setSourceGainScale("mic", 2); }, {}, {}, true},
        {"source tint", [](GraphStore& s) { s.setSourceTint("mic", "red"); }, {}, {}, true},
        {"input volume", [](GraphStore& s) { s.setInputVolume("mic", 0.5f); }, {}, tick, false},
        {"input mute", [](GraphStore& s) { s.toggleInputHWMute("mic"); }, {}, {}, false},
        {"play-through", [](GraphStore& s) { s.toggleInputPlayThru("mic"); }, {}, {}, false},
        {"add source", [](GraphStore& s) { s.addSystemAudioSource(); }, mutation, {}, true},
        {"remove source", [](GraphStore& s) { s.removeSource("mic2"); }, mutation, {}, true},
        {"replace source", [](GraphStore& s) { s.replaceSource("mic2", "mic3"); }, mutation, {}, true},
        {"sink off, another carries", [](GraphStore& s) { s.toggleSinkEnabled("spk2"); }, {}, {}, true},
        {"sink on, not in the matrix",
         [](GraphStore& s) { s.toggleSinkEnabled("spk3"); },
         "Sink-Toggle spk3",
         {},
         true},
        {"sink mix gain", [](GraphStore& s) { s.setSinkMixGain("spk", 0.5f); }, {}, tick, true},
        {"sink channel mix gain",
         [](GraphStore& s) { s.setSinkChannelMixGain("spk", 0, 0.5f); },
         {},
         tick,
         true},
        {"sink mute", [](GraphStore& s) { s.setSinkMuted("spk", true); }, {}, {}, true},
        {"sink split", [](GraphStore& s) { s.toggleSinkSplit("spk"); }, {}, {}, true},
        {"sink hold at its rate", [](GraphStore& s) { s.setSinkHoldSampleRate("spk", 48000); }, {}, {}, true},
        {"add sink", [](GraphStore& s) { s.addSink("phones"); }, mutation, {}, true},
        {"add AirPlay sink", [](GraphStore& s) { s.addAirPlaySink("ABC", "Küche"); }, mutation, {}, true},
        {"remove sink", [](GraphStore& s) { s.removeSink("spk2"); }, mutation, {}, true},
        {"replace sink", [](GraphStore& s) { s.replaceSink("spk2", "phones"); }, mutation, {}, true},
        {"pair count", [](GraphStore& s) { s.setSinkPairCount(kOwn, 2); }, mutation, {}, true},
        {"pair gain", [](GraphStore& s) { s.setPairGain(kOwn, 0, 0.5f); }, {}, tick, true},
        {"pair mute", [](GraphStore& s) { s.setPairMuted(kOwn, 0, true); }, {}, {}, true},
        {"pair name", [](GraphStore& s) { s.setPairName(kOwn, 0, "Spiel"); }, {}, {}, true},
        {"output volume", [](GraphStore& s) { s.setOutputVolume("spk", 0.3f); }, {}, tick, false},
        {"output mute", [](GraphStore& s) { s.toggleOutputMute("spk"); }, {}, {}, false},
    };
    for (const bool running : {false, true}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (running ? ", running" : ", stopped"));
            auto spk3 = device("spk3");
            spk3.enabled = spk3.connected = false;
            auto store = patch({device("mic"), device("mic2")}, {device("spk"), device("spk2"), spk3});
            if (running) {
                start(*store);
                ASSERT_TRUE(store->isRunning());
            }
            const PatchEngine* engine = store->engine();
            log.clear();
            sounds.played.clear();
            mutations = 0;

            row.edit(*store);
            EXPECT_THAT(sounds.played, ElementsAreArray(row.sounds));
            EXPECT_EQ(mutations > 0, row.saved);
            if (running && row.rebuild) {
                EXPECT_THAT(rebuildReasons(), ElementsAre(*row.rebuild));
            } else {
                EXPECT_THAT(rebuildReasons(), IsEmpty());
                EXPECT_EQ(store->engine(), engine);
            }
            store->stop();
        }
    }
}

}  // namespace
}  // namespace fw
