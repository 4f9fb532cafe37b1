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

// Runs operations on a GraphStore and compares what its observers hear with exact description
// strings. readPatch builds a patch of two sources and two sinks, a Recorder subscribes to the
// store's signals, the operation runs, and the recorded texts and counters are checked. The
// Recorder has to be attached after readPatch returns: refresh() and start() run in there, and
// anything they signal would otherwise be counted as the operation's doing.
class GraphStoreChanges : public test::GraphStoreEditingTest {
protected:
    /// The patch as the device store keeps it: its devices and hardware read.
    std::unique_ptr<GraphStore> readPatch(bool running) {
        auto store = patch({device("mic"), device("mic2")}, {device("spk"), device("spk2")});
        store->refresh();
        if (running) start(*store);
        return store;
    }

    /// What each operation told its observers, one describe() per change.
    struct Recorder {
        // The callbacks capture this, so a Recorder must stay where it was built. The
        // subscriptions are declared last: the vector and counters exist before a callback can
        // write to them, and are destroyed after the subscriptions.
        explicit Recorder(GraphStore& store)
            : changes_(store.changed.connect([this](const PatchChange& c) { told.push_back(test::describe(c)); })),
              groups_(store.linkGroupsChanged.connect([this](const auto&) { ++groupSignals; })),
              published_(store.publishedChanged.connect([this] { ++published; })) {}

        std::vector<std::string> told;
        int groupSignals = 0;
        int published = 0;

    private:
        Subscription changes_, groups_, published_;
    };
};

// Operations beyond the single endpoint edits, on a stopped and a running patch: each tells exactly
// the change it made, once; one that is refused or changes nothing tells nothing.
TEST_F(GraphStoreChanges, EachOperationTellsOneChangeNamingWhatItChanged) {
    addDevice(inputDevice("mic3"));
    struct Row {
        const char* name;
        std::function<void(GraphStore&)> operation;
        std::vector<std::string> stopped;
        std::vector<std::string> running;
    };
    // Starting from the store's own snapshot keeps every untouched field equal, so only the edits
    // can be told. Index 1 is mic2. Clearing the routes shows only on a running patch, as
    // routes{-6}: two sources times three outputs, the own device included.
    const auto scene = [](const GraphStore& s) {
        PatchConfig config = s.snapshot();
        config.sources[1] = device("mic3");
        config.routes.clear();
        config.outputGain = 0.5f;
        return config;
    };
    const Row rows[] = {
        {"a scene with another microphone and gain",
         [&](GraphStore& s) { s.applyScene(scene(s)); },
         {"sources{+mic3 -mic2} outputGain inputControls{mic3}"},
         {"sources{+mic3 -mic2} routes{-6} outputGain inputControls{mic3}"}},
        {"the same scene again", [&](GraphStore& s) { s.applyScene(s.snapshot()); }, {}, {}},
        {"a refresh where nothing changed", [](GraphStore& s) { s.refresh(); }, {}, {}},
        {"a link group of two",
         [](GraphStore& s) { s.createLinkGroup(LinkGroup::Kind::source, std::nullopt, {"mic", "mic2"}); },
         {"linkGroups{+1}"},
         {"linkGroups{+1}"}},
        {"a loopback device refused as a source",
         [](GraphStore& s) {
             // The name becomes an output first, which is why it is refused as a source. The
             // second refusal repeats the first and adds no entry, so three calls give two texts.
             s.addSink("BlackHole 2ch");
             s.addSource("BlackHole 2ch");
             s.addSource("BlackHole 2ch");
         },
         {"sinks{+BlackHole 2ch} routes{+2} outputControls{BlackHole 2ch}", "errorMessage"},
         {"sinks{+BlackHole 2ch} routes{+2} outputControls{BlackHole 2ch}", "errorMessage"}},
        {"a gain the source holds already", [](GraphStore& s) { s.setSourceGain("mic", 1.0f); }, {}, {}},
        {"an exclusive output switching the others off",
         [](GraphStore& s) { s.setSinkExclusive("spk", true); },
         {"sinks{~spk ~spk2}"},
         {"sinks{~spk ~spk2}"}},
        {"a source moved behind the other", [](GraphStore& s) { s.moveSource(0, 1); }, {"sources{>mic2}"}, {"sources{>mic2}"}},
        {"a source moved onto its own place", [](GraphStore& s) { s.moveSource(1, 1); }, {}, {}},
        {"an output moved before the first", [](GraphStore& s) { s.moveSink("spk2", "spk"); }, {"sinks{>spk2}"}, {"sinks{>spk2}"}},
    };
    addDevice(outputDevice("BlackHole 2ch"));
    for (const bool running : {false, true}) {
        // A fresh patch for each row and state keeps one row's edits out of the next.
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (running ? ", running" : ", stopped"));
            auto store = readPatch(running);
            ASSERT_EQ(store->isRunning(), running);
            Recorder recorder(*store);
            row.operation(*store);
            EXPECT_THAT(recorder.told, ElementsAreArray(running ? row.running : row.stopped));
            // publishedChanged must come once per change, which also means zero times in the rows
            // that expect silence.
            EXPECT_EQ(recorder.published, static_cast<int>(recorder.told.size()));
            store->stop();
        }
    }
}

// A link group of two members: once the list of groups, where every member's joining used to tell it.
TEST_F(GraphStoreChanges, ALinkGroupOfTwoTellsItsListOnce) {
    auto store = readPatch(false);
    Recorder recorder(*store);
    store->createLinkGroup(LinkGroup::Kind::source, "Mikros", {"mic", "mic2"});
    // The table above never looks at groupSignals, so a list told once per joining member would
    // show up only here.
    EXPECT_EQ(recorder.groupSignals, 1);
    EXPECT_THAT(recorder.told, ElementsAre("linkGroups{+1}"));
}

}  // namespace
}  // namespace fw
