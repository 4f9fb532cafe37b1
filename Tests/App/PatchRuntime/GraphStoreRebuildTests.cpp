// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>
#include <unistd.h>

#include <atomic>
#include <functional>

#include "App/Support/GraphStoreFixture.hpp"
#include "CoreAudio/HAL.hpp"
#include "FerrowaveCore/Devices/ProcessTap.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Support/AirPlay/FakeRAOPReceiver.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using Category = FWLog::Category;
using State = DriverStatus::State;

// Sources and chains are linked by this id alone: a test puts it into an endpoint's chainID and
// into the FilterChain it hands to setChains. The parsed value is dereferenced while statics are
// initialised, so the literal has to stay a valid UUID.
const UUID kChain = *UUID::fromString("6F1C2A7E-0000-4000-8000-0000000000C1");

// Compared with errorMessage() as a whole, so a change to the wording in the store has to be
// repeated here letter for letter.
constexpr const char* kDenied =
    "System-Audio verweigert — in den Datenschutz-Einstellungen des Desktops die Audioaufnahme für Ferrowave "
    "erlauben, dann Gerät neu starten.";
// Expected when system audio is a source and the store cannot find its own process in the audio
// system's list. The tap is then left out, because the patch would otherwise record its own
// output.
constexpr const char* kOwnProcessMissing =
    "System-Audio-Quelle übersprungen: eigener Prozess nicht identifizierbar (Rückkopplungsschutz).";

// One microphone playing a sine, two speakers, and a patch "P" from the microphone to the first one.
class GraphStoreRebuild : public test::GraphStoreTest {
protected:
    // spkB is the default output but not part of the default patch. Sound on spkA therefore came
    // through the patch, and sound on spkB came from a program playing directly, which is how the
    // tests tell the two apart by level.
    GraphStoreRebuild() {
        addDevice(inputDevice("mic"));
        addDevice(outputDevice("spkA"));
        addDevice(outputDevice("spkB"));
        hardware.setDefaultOutputDevice("spkB");
        hardware.setInputSignal("mic", SimulatedSignal::sine(1000, 0.5f));
    }

    // Builds the store without starting it. With the defaults only spkA is a sink, so spkB stays
    // silent unless something bypasses the patch. The store's callback captures the fixture, so
    // the store must not outlive the test.
    std::unique_ptr<GraphStore> patch(std::vector<PatchEndpoint> sources = {device("mic")},
                                      std::vector<PatchEndpoint> sinks = {device("spkA")}) {
        // The mutation callback is connected last, so whatever creating the store and showing it
        // the devices may report is not counted. The counter is not reset here: a test that builds
        // several stores has to zero it itself.
        auto store =
            makeStore(PatchConfig{.name = "P", .sources = std::move(sources), .sinks = std::move(sinks)});
        showDevices(*store);
        store->setOnMutation([this] { ++mutations; });
        return store;
    }

    /// A program that plays a sine and reports a helper process as its own.
    AudioObjectID startProgram(std::int32_t pid, const std::string& bundleID, std::int32_t responsible = 0) {
        // The sine has the same amplitude as the microphone's, so a program heard alone also
        // measures kSineRMS. A responsible pid ties a process to another program: pid 102 started
        // with responsible 101 is covered by the tap of program 101, although its bundle id
        // differs. The returned object id is what activeTapObjectIDs() reports for a tapped
        // process.
        SimulatedProcessSpec process;
        process.pid = pid;
        process.bundleID = bundleID;
        process.applicationBundleID = bundleID;
        process.responsiblePID = responsible;
        process.signal = SimulatedSignal::sine(500, 0.5f);
        process.playing = true;
        return hardware.startProcess(process);
    }

    /// This program itself, as the audio system lists it once it plays.
    void listOwnProcess() {
        // The real pid is needed because the store looks itself up by pid. Until this has run, a
        // system audio source gets no tap.
        SimulatedProcessSpec self;
        self.pid = static_cast<std::int32_t>(::getpid());
        self.bundleID = "design.kelvane.ferrowave";
        hardware.startProcess(self);
    }

    static void edit(std::vector<PatchEndpoint>& endpoints, const std::string& uid,
                     const std::function<void(PatchEndpoint&)>& change) {
        for (auto& e : endpoints)
            if (e.uid == uid) change(e);
    }

    // Number of saves the store has asked for since patch() connected the callback. Tests set it
    // to 0 right before the step they measure.
    int mutations = 0;
};

// Follows one start from the request to the sound. rebuild() only leaves a pending start while
// units load; once they are ready the store takes the start up by itself, without a second call
// from the test. Levels, seeded routes, save count and the log are then checked against that one
// start.
TEST_F(GraphStoreRebuild, AMicrophonePlaysThroughItsChainAndTheSeededRoutesAtTheirGains) {
    PatchEndpoint mic = device("mic");
    mic.gainL = mic.gainR = 0.5f;
    mic.chainID = kChain;
    auto store = patch({mic});
    test::internals(*store).setChains({FilterChain{.id = kChain, .slots = {gainSlot(0.5f)}, .gain = 0.5f}});
    // The log is compared below as a complete list, so lines from the setup must be gone before
    // the start.
    log.clear();
    store->rebuild("Start");
    EXPECT_TRUE(test::internals(*store).pendingStart());  // the matrix mixer is still being made
    EXPECT_EQ(store->warning(), "Filter laden noch — das Gerät startet gleich automatisch.");
    // Time is virtual: this one step lets the units finish loading, the postponed start run and
    // the fade-in reach full volume. A shorter step could measure the level in the middle of the
    // fade.
    VirtualTime::advance(400ms);

    ASSERT_TRUE(store->isRunning());
    EXPECT_FALSE(test::internals(*store).pendingStart());
    EXPECT_EQ(store->warning(), std::nullopt);
    EXPECT_EQ(store->errorMessage(), std::nullopt);
    EXPECT_TRUE(test::internals(*store).matrixUnit());
    // Three gains of 0.5 lie in a row: the source, the slot in the chain and the chain itself.
    // Together they make 0.125 of the sine's level, so a gain applied twice or skipped would be
    // off by a factor of two.
    EXPECT_NEAR(level("spkA", 0), kSineRMS * 0.5f * 0.5f * 0.5f, 2e-3f);
    EXPECT_NEAR(level("spkA", 1), kSineRMS * 0.5f * 0.5f * 0.5f, 2e-3f);
    EXPECT_LT(level("spkB", 0), 1e-6f);
    // Two values for one source, left then right.
    EXPECT_THAT(store->engine()->sourceGains(), ElementsAre(0.5f, 0.5f));
    EXPECT_EQ(store->engine()->outputVolume(), 1.0f);

    // Seeded once: from the chain to every sink, the own device's included.
    EXPECT_TRUE(store->routesMigrated());
    // The microphone sits on the chain, so it gets no route of its own. One chain times two
    // targets, spkA and the own device, makes two routes.
    ASSERT_EQ(store->routes().size(), 2u);
    EXPECT_EQ(store->routes()[0].fromChain, kChain);
    EXPECT_EQ(store->routes()[0].toUID, "spkA");
    EXPECT_EQ(store->routes()[1].toUID, store->ownDeviceUID());
    EXPECT_EQ(mutations, 2);  // the chains' assignment and the start

    EXPECT_THAT(
        log.lines(Category::graph),
        ElementsAre("info rebuild[P] ← Start", "info rebuild[P] verschoben — Units laden noch (pendingStart)",
                    "info rebuild[P] ← pendingStart eingelöst — Units bereit",
                    "debug rebuild[P] alte Engine: stop 0 ms · Freigabe 0 ms",
                    "info rebuild[P] läuft — quellen=1(+0 taps) sinks=1 busse=1 clientCh=2"));
}

// Each case begins with a running patch, changes one condition and starts again. A closed gate has
// to stop the running engine, not merely refuse a new one, and has to leave both a message for the
// user and a warning in the log.
TEST_F(GraphStoreRebuild, GatesStopThePatchWithTheirMessage) {
    // The field warning is the single warn line expected in the graph log, not the text of
    // store->warning(). Empty optionals mean that neither a message nor a warn line may appear.
    // The setups capture the fixture by reference and so change the driver and hardware shared by
    // all cases.
    const struct {
        const char* what;
        std::function<void(GraphStore&)> setup;
        bool running;
        std::optional<std::string> message;
        std::optional<std::string> warning;
    } cases[] = {
        {"driver missing", [&](GraphStore&) { driver.state = State::missing; }, false,
         "Audiotreiber nicht installiert — oben in der Titelleiste „Treiber fehlt“ klicken, um ihn zu "
         "installieren.",
         "rebuild[P] gestoppt — Treiber-Zustand: missing"},
        {"driver installed, not loaded", [&](GraphStore&) { driver.state = State::installedNotLoaded; },
         false,
         "Audiotreiber installiert, aber nicht geladen — oben in der Titelleiste „Treiber gestoppt“ klicken.",
         "rebuild[P] gestoppt — Treiber-Zustand: installedNotLoaded"},
        {"driver outdated and not loaded",
         [&](GraphStore&) {
             // Both changes are needed for this gate. An outdated driver that is still loaded lets
             // the patch run, as the next case shows.
             driver.state = State::outdated;
             hardware.removeDriver();
         },
         false,
         "Audiotreiber veraltet und nicht geladen — oben in der Titelleiste „Treiber veraltet“ klicken, um "
         "ihn zu "
         "aktualisieren.",
         "rebuild[P] gestoppt — Treiber-Zustand: outdated"},
        {"driver outdated but loaded: it still works", [&](GraphStore&) { driver.state = State::outdated; },
         true, std::nullopt, std::nullopt},
        {"no source", [](GraphStore& s) { test::internals(s).setSources({}); }, false,
         "Keine Quelle angeschlossen — gestoppt.", "rebuild[P] gestoppt — keine Quelle angeschlossen"},
        {"the only source unplugged", [](GraphStore& s) { test::internals(s).setSources({device("usb-mic")}); }, false,
         "Keine Quelle angeschlossen — gestoppt.", "rebuild[P] gestoppt — keine Quelle angeschlossen"},
        {"the only source excluded by the watchdog", [](GraphStore& s) { test::internals(s).setExcludedSourceUIDs({"mic"}); },
         false, "Keine Quelle angeschlossen — gestoppt.", "rebuild[P] gestoppt — keine Quelle angeschlossen"},
        {"an unplugged source beside a present one keeps its slot",
         [](GraphStore& s) {
             // No device named usb-mic was ever added, so the store sees it as unplugged. One
             // present source is enough to pass the gate.
             test::internals(s).setSources({device("usb-mic"), device("mic")});
         },
         true, std::nullopt, std::nullopt},
        {"a program that does not run still counts as a source",
         [](GraphStore& s) { test::internals(s).setSources({program("org.example.closed")}); }, true, std::nullopt,
         std::nullopt},
        {"every sink off",
         [](GraphStore& s) {
             // The endpoint itself stays in the list and only its switch changes, so this case
             // tests disabled sinks rather than an empty list.
             auto sinks = s.sinks();
             for (auto& sink : sinks) sink.enabled = false;
             test::internals(s).setSinks(sinks);
         },
         false, "Kein tragender Ausgang (an + verkabelt) — gestoppt.",
         "rebuild[P] gestoppt — kein tragender Ausgang (konfiguriert: 0, angeschlossen tragend: false)"},
        {"the connected outputs unplugged", [&](GraphStore&) { hardware.removeDevice("spkA"); }, false,
         "Kein tragender Ausgang ANGESCHLOSSEN (Kopfhörer/Gerät fehlt) — gestoppt.",
         "rebuild[P] gestoppt — kein tragender Ausgang (konfiguriert: 2, angeschlossen tragend: false)"},
    };
    // The hardware and the driver state live on from case to case while the store is made anew.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        driver.state = State::running;
        // Puts back what an earlier case took away, the driver or spkA. The checks avoid adding
        // either a second time and keep the cases independent of their order.
        if (!hardware.isDriverInstalled()) hardware.installDriver();
        if (!hardware.deviceID("spkA")) addDevice(outputDevice("spkA"));
        auto store = patch();
        // The patch must really run first. Otherwise the later stop would find nothing to stop,
        // and neither the stop line nor the save could be expected.
        start(*store);
        ASSERT_TRUE(store->isRunning());
        mutations = 0;
        log.clear();

        c.setup(*store);
        // The setup may have changed the hardware, so the store is shown the devices again before
        // it decides whether to start.
        showDevices(*store);
        start(*store, "Routen-Mutation");
        EXPECT_EQ(store->isRunning(), c.running);
        EXPECT_EQ(store->engine() != nullptr, c.running);
        EXPECT_EQ(store->errorMessage(), c.message);
        // Only warn lines are collected, since a start also writes info and debug lines. Comparing
        // the whole list catches a second, unexpected warning as well as a missing one.
        std::vector<std::string> warnings;
        for (const auto& entry : log.entries(Category::graph))
            if (entry.level == "warn") warnings.push_back(entry.message);
        EXPECT_EQ(warnings, c.warning ? std::vector<std::string>{*c.warning} : std::vector<std::string>{});
        if (!c.running) {
            EXPECT_THAT(log.messages(Category::graph), Contains("stop[P]"));
            EXPECT_EQ(mutations, 1);  // the stop of a running patch is saved
            // Gives the stopped engine time to fall silent before spkA is measured.
            VirtualTime::advance(200ms);
            EXPECT_LT(level("spkA", 0), 1e-6f);
        }
    }
}

// The word that the patch starts once its effects have loaded goes with the start it promised: a stop
// meanwhile takes it back, and the patch stays stopped when they have loaded.
TEST_F(GraphStoreRebuild, AStopWhileTheUnitsLoadTakesBackTheWordThatThePatchStartsSoon) {
    // rebuild() is called directly because the test needs the moment in which the start is still
    // pending.
    auto store = patch();
    store->rebuild("Start");
    ASSERT_TRUE(test::internals(*store).pendingStart());
    ASSERT_EQ(store->warning(), "Filter laden noch — das Gerät startet gleich automatisch.");
    store->stop();
    EXPECT_FALSE(test::internals(*store).pendingStart());
    EXPECT_EQ(store->warning(), std::nullopt);
    // The same 400 ms bring a pending start to life in the first test of this class, so a patch
    // that is still stopped afterwards owes it to stop().
    VirtualTime::advance(400ms);
    EXPECT_FALSE(store->isRunning());
    EXPECT_EQ(store->warning(), std::nullopt);
}

// Changing a running patch while an effect loads must not tear the old engine down early. The
// store mutes it, keeps it and replaces it only once every slot has either loaded or failed.
TEST_F(GraphStoreRebuild, APendingStartKeepsTheOldEngineSilentUntilTheUnitsHaveLoaded) {
    auto store = patch();
    start(*store);
    // Kept only to compare identities: the engine must be the same object while the start is
    // pending. The pointer must not be used after the start has resumed, because the old engine is
    // released then.
    PatchEngine* running = store->engine();
    ASSERT_NEAR(level("spkA", 0), kSineRMS, 2e-3f);

    // A slot still loading holds the start back; the old engine keeps running at volume 0.
    FilterChain chain{.id = kChain, .slots = {FilterSlot{.descriptor = {.name = "Hall"}}}};
    // The slot has a descriptor but neither a loaded unit nor the failure mark, and that is what
    // counts as still loading.
    test::internals(*store).setChains({chain});
    log.clear();
    store->rebuild("Routen-Mutation");
    EXPECT_TRUE(test::internals(*store).pendingStart());
    EXPECT_TRUE(store->isRunning());
    EXPECT_EQ(store->engine(), running);
    EXPECT_EQ(store->engine()->outputVolume(), 0);
    EXPECT_EQ(store->warning(), "Filter laden noch — das Gerät startet gleich automatisch.");
    // Waiting alone does not help here, unlike in the first test, because this slot never finishes
    // by itself. The silence measured is that of the muted old engine.
    VirtualTime::advance(400ms);
    EXPECT_LT(level("spkA", 0), 1e-6f);

    // Nothing happens while something still loads; the last unit resumes the start.
    test::internals(*store).resumePendingStartIfReady();
    EXPECT_TRUE(test::internals(*store).pendingStart());
    // The store was given its own chains through setChains, so the changed chain has to be set
    // again before the resume can find it ready.
    chain.slots[0] = gainSlot(0.5f);
    test::internals(*store).setChains({chain});
    test::internals(*store).resumePendingStartIfReady();
    VirtualTime::advance(400ms);
    EXPECT_FALSE(test::internals(*store).pendingStart());
    EXPECT_EQ(store->warning(), std::nullopt);
    EXPECT_NE(store->engine(), nullptr);
    EXPECT_NEAR(level("spkA", 0), kSineRMS, 2e-3f);  // the mic has no chain: it plays on its own bus
    EXPECT_THAT(
        log.messages(Category::graph),
        ElementsAre("rebuild[P] ← Routen-Mutation", "rebuild[P] verschoben — Units laden noch (pendingStart)",
                    "rebuild[P] ← pendingStart eingelöst — Units bereit",
                    "rebuild[P] alte Engine: stop 11 ms · Freigabe 0 ms",
                    "rebuild[P] läuft — quellen=1(+0 taps) sinks=1 busse=2 clientCh=2"));

    // A slot that failed to load does not hold a start back.
    chain.slots.push_back(FilterSlot{.descriptor = {.name = "Fremd"}, .loadFailed = true});
    // The chain now holds one loaded slot and one that failed. If a failed slot counted as
    // loading, the patch could never start again.
    test::internals(*store).setChains({chain});
    start(*store, "Routen-Mutation");
    EXPECT_FALSE(test::internals(*store).pendingStart());
    EXPECT_TRUE(store->isRunning());
}

// By the time the new engine fails the old one has already gone, so there is nothing to fall back
// to and the patch ends stopped. Unlike a stop by a gate, which is saved once, the failure is not
// reported as a mutation.
TEST_F(GraphStoreRebuild, AnEngineThatFailsToStartLeavesThePatchStoppedWithItsError) {
    auto store = patch();
    start(*store);
    mutations = 0;
    log.clear();
    // Arms a single failure: the rebuild below uses it up, and the start at the end of the test
    // succeeds without any reset.
    hardware.failNextDeviceStart(HALStatus::unspecified);
    store->rebuild("Routen-Mutation");
    // The old engine fades out before the new one is started, so the outcome can only be checked
    // after that time has passed.
    letFadeOutPlay();
    EXPECT_FALSE(store->isRunning());
    EXPECT_EQ(store->engine(), nullptr);
    ASSERT_TRUE(store->errorMessage());
    EXPECT_FALSE(store->errorMessage()->empty());
    EXPECT_THAT(log.lines(Category::graph),
                Contains("error rebuild[P] Start fehlgeschlagen: " + *store->errorMessage()));
    EXPECT_EQ(mutations, 0);
    VirtualTime::advance(200ms);
    EXPECT_LT(level("spkA", 0), 1e-6f);

    // The next start clears the message.
    start(*store);
    EXPECT_TRUE(store->isRunning());
    EXPECT_EQ(store->errorMessage(), std::nullopt);
}

// Follows the taps through four starts: made, reused, replaced when the program gains a process,
// and released with their sources. The hardware's counters are running totals, so every step is
// read against the one before.
TEST_F(GraphStoreRebuild, ProgramTapsAreMadeOnceReusedAndReleasedWithTheirSource) {
    const AudioObjectID player = startProgram(101, "org.example.player");
    auto store = patch({device("mic"), program("org.example.player"), program("org.example.closed")});
    // With the microphone silent, anything measured on spkA comes from the tapped program.
    hardware.setInputSignal("mic", SimulatedSignal::silence());
    start(*store);
    ASSERT_TRUE(store->isRunning());
    // The closed program's tap waits for it to start.
    EXPECT_THAT(store->activeTapBundleIDs(), ElementsAre("org.example.player", "org.example.closed"));
    // Two taps exist but only one process is covered, because the closed program has no process
    // object yet.
    EXPECT_EQ(test::internals(*store).activeTapObjectIDs(), std::set<AudioObjectID>{player});
    EXPECT_EQ(hardware.counters().tapsCreated, 2);
    EXPECT_THAT(log.lines(Category::taps),
                ElementsAre("info org.example.player: Tap wird NEU erzeugt — erster Tap",
                            "info org.example.closed: Tap wird NEU erzeugt — erster Tap"));
    EXPECT_THAT(store->engine()->sourceGains(), ElementsAre(1, 1, 1, 1, 1, 1));  // mic, then the programs
    // The program is heard through the patch only.
    EXPECT_NEAR(level("spkA", 0), kSineRMS, 2e-2f);
    EXPECT_LT(level("spkB", 0), 1e-6f);

    log.clear();
    // The set of processes has not changed, so both taps are taken from the cache and the total
    // stays at 2. Making them anew would show up as 4.
    start(*store, "Routen-Mutation");
    EXPECT_EQ(hardware.counters().tapsCreated, 2);
    EXPECT_THAT(log.lines(Category::taps),
                ElementsAre("debug org.example.player: Tap bleibt am Leben (Cache-Treffer)",
                            "debug org.example.closed: Tap bleibt am Leben (Cache-Treffer)"));

    // A further process of the program needs a tap over both; the old one goes with the old engine.
    log.clear();
    // The helper has its own bundle id and belongs to the player only through its responsible pid.
    const AudioObjectID helper = startProgram(102, "org.example.helper", 101);
    start(*store, "Routen-Mutation");
    EXPECT_THAT(
        log.lines(Category::taps),
        ElementsAre("info org.example.player: Tap wird NEU erzeugt — neue Prozess-Objekte 1, alter Tap stirbt",
                    "debug org.example.closed: Tap bleibt am Leben (Cache-Treffer)"));
    EXPECT_EQ(test::internals(*store).activeTapObjectIDs(), (std::set<AudioObjectID>{player, helper}));
    // Only the player's tap is replaced: one more made, from 2 to 3, and its predecessor
    // destroyed. The closed program's tap survives untouched.
    EXPECT_EQ(hardware.counters().tapsCreated, 3);
    EXPECT_EQ(hardware.counters().tapsDestroyed, 1);

    // Its source leaves the patch: the tap is released and the program plays directly again.
    log.clear();
    test::internals(*store).setSources({device("mic")});
    start(*store, "Routen-Mutation");
    EXPECT_THAT(
        log.lines(Category::taps),
        ElementsAre("info Taps freigegeben (Karte weg) — org.example.closed, org.example.player: Apps spielen "
                    "wieder direkt"));
    EXPECT_THAT(store->activeTapBundleIDs(), IsEmpty());
    EXPECT_TRUE(test::internals(*store).tapCache().empty());
    // The replaced tap from before plus the two released now make 3, equal to the number created,
    // so no tap is left over.
    EXPECT_EQ(hardware.counters().tapsDestroyed, 3);
    EXPECT_LT(level("spkA", 0), 1e-6f);
    EXPECT_GT(level("spkB", 0), 0.1f);
}

// A program source that cannot be heard does not stop the patch: it runs with its other sources
// and keeps the reason as its message. Each later start judges the reasons again, so a lasting one
// stays and a passing one disappears.
TEST_F(GraphStoreRebuild, WhatSilencedProgramSourcesStaysOnThePatchAfterItStarts) {
    // message and taps describe the first start, nextStart the message after the second. A denied
    // permission still yields a tap, while a missing own process or a failed creation yields none.
    // In the last case both reasons apply: the denial wins the message, the missing process is
    // still logged, and the one tap is the player's.
    const struct {
        const char* what;
        std::vector<PatchEndpoint> programs;
        std::function<void()> setup;
        std::optional<std::string> message;
        int taps;
        std::optional<std::string> nextStart;
        bool ownProcessMissing;
    } cases[] = {
        {"system audio with the own process listed",
         {program("fw.system-audio")},
         [&] { listOwnProcess(); },
         std::nullopt,
         1,
         std::nullopt,
         false},
        {"system audio without the own process",
         {program("fw.system-audio")},
         [] {},
         kOwnProcessMissing,
         0,
         kOwnProcessMissing,
         true},
        {"permission denied",
         {program("org.example.player")},
         [&] { hardware.setSystemAudioPermission(SimulatedHardware::Permission::denied); },
         kDenied,
         1,
         kDenied,
         false},
        {"a tap that cannot be made, made at the next start",
         {program("org.example.player")},
         [&] { hardware.failNextProcessTapCreation(HALStatus::unspecified); },
         ProcessTapError::creationFailed(HALStatus::unspecified).description(),
         0,
         std::nullopt,
         false},
        {"a denied permission explains more than the own process",
         {program("fw.system-audio"), program("org.example.player")},
         [&] { hardware.setSystemAudioPermission(SimulatedHardware::Permission::denied); },
         kDenied,
         1,
         kDenied,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs counters at zero and no permission, process or armed failure from the
        // one before. The reset also takes the driver and devices away, so they are set up again
        // before the case's own setup runs.
        hardware.reset();
        hardware.installDriver();
        addDevice(inputDevice("mic"));
        addDevice(outputDevice("spkA"));
        startProgram(101, "org.example.player");
        c.setup();
        std::vector<PatchEndpoint> sources{device("mic")};
        sources.insert(sources.end(), c.programs.begin(), c.programs.end());
        auto store = patch(sources);
        log.clear();
        start(*store);
        EXPECT_TRUE(store->isRunning());
        EXPECT_EQ(store->errorMessage(), c.message);
        EXPECT_EQ(hardware.counters().tapsCreated, c.taps);
        const auto taps = log.lines(Category::taps);
        // The lines were copied before the second start, so exactly one entry is expected even
        // when that start would log it again.
        EXPECT_EQ(std::count(taps.begin(), taps.end(),
                             "error System-Tap[P]: eigene PID nicht übersetzbar — Tap NICHT erzeugt "
                             "(Rückkopplungsschutz)"),
                  c.ownProcessMissing ? 1 : 0);
        // Every start decides anew.
        start(*store, "Routen-Mutation");
        EXPECT_EQ(store->errorMessage(), c.nextStart);
    }
}

// The first start meets an open permission and raises the question. The simulated system grants
// it, and the grant triggers a rebuild of its own, recognisable by its reason in the log.
TEST_F(GraphStoreRebuild, AnUnansweredPermissionIsAskedForAndItsGrantRestartsThePatch) {
    startProgram(101, "org.example.player");
    hardware.setSystemAudioPermission(SimulatedHardware::Permission::notDetermined);
    auto store = patch({device("mic"), program("org.example.player")});
    std::vector<std::optional<std::string>> warnings;
    // Connected after patch() and before the start, so the list holds the changes of this start
    // from the first one on.
    const auto subscription = store->warningChanged.connect([&](const auto& w) { warnings.push_back(w); });
    start(*store);
    EXPECT_TRUE(store->isRunning());
    // The question's line goes with the start that raised it: one operation, so observers never see it.
    EXPECT_THAT(warnings, ElementsAre(std::optional<std::string>("Filter laden noch — das Gerät startet gleich "
                                                                 "automatisch."),
                                      std::nullopt));
    EXPECT_EQ(store->warning(), std::nullopt);
    EXPECT_THAT(log.messages(Category::graph), Contains("rebuild[P] ← System-Audio-Freigabe erteilt"));
}

// Covers how sources are spread over buses and which routes survive a start. A chain id that
// matches no chain leaves its source unchained, so micC is expected to play directly.
TEST_F(GraphStoreRebuild, SourcesOfOneChainShareItsBusAndRoutesAreCleanedAgainstTheModel) {
    addDevice(inputDevice("micB"));
    addDevice(inputDevice("micC"));
    // Only micC gets a signal, so the level at the end proves its direct route and nothing else.
    hardware.setInputSignal("mic", SimulatedSignal::silence());
    hardware.setInputSignal("micC", SimulatedSignal::sine(1000, 0.5f));
    const UUID gone = UUID::random();
    PatchEndpoint micA = device("mic"), micB = device("micB"), micC = device("micC");
    micA.chainID = micB.chainID = kChain;
    micC.chainID = gone;
    auto store = patch({micA, micB, micC});
    test::internals(*store).setChains({FilterChain{.id = kChain, .slots = {gainSlot(1)}}});
    const RouteConfig chain{.fromChain = kChain, .toUID = "spkA"};
    const RouteConfig direct{.fromSource = "micC", .toUID = "spkA"};
    // Of these ten routes four have lost an end: the one from the unknown chain, the one from
    // "nobody", the one without any origin and the one to "nowhere". The other six remain, in
    // their order.
    test::internals(*store).setRoutes({
        chain,
        RouteConfig{.fromChain = gone, .toUID = "spkA"},
        direct,
        RouteConfig{.fromSource = "mic", .toUID = "spkA"},
        RouteConfig{.fromSource = "nobody", .toUID = "spkA"},
        RouteConfig{.toUID = "spkA"},
        RouteConfig{.fromSource = "micC", .toUID = "nowhere"},
        RouteConfig{.fromSource = "micC", .toUID = "spkA", .toPair = 1},
        RouteConfig{.fromPair = 1, .toUID = "spkA"},
        RouteConfig{.fromPair = 0, .toUID = "spkA"},
    });
    start(*store);
    ASSERT_TRUE(store->isRunning());
    // Routes that lost an end go; those that rest (a source on its chain, a pair or a lane beyond the count)
    // stay for when that changes.
    ASSERT_EQ(store->routes().size(), 6u);
    EXPECT_EQ(store->routes()[0], chain);
    EXPECT_EQ(store->routes()[1], direct);
    EXPECT_EQ(store->routes()[2].fromSource, "mic");
    EXPECT_EQ(store->routes()[3].toPair, 1);
    EXPECT_EQ(store->routes()[4].fromPair, 1);
    EXPECT_EQ(store->routes()[5].fromPair, 0);
    EXPECT_TRUE(store->routesMigrated());
    // Bus 0 belongs to the chain and carries both mic and micB; the unchained micC follows on bus
    // 1. That is why three sources need only two buses.
    EXPECT_EQ(test::internals(*store).engineDirectBuses(), (std::map<std::string, int>{{"micC", 1}}));
    EXPECT_THAT(log.messages(Category::graph),
                Contains("rebuild[P] läuft — quellen=3(+0 taps) sinks=1 busse=2 clientCh=2"));
    // micC plays on its own bus after the chain's.
    EXPECT_NEAR(level("spkA", 0), kSineRMS, 2e-3f);

    // A list the user emptied is never seeded again.
    test::internals(*store).setRoutes({});
    start(*store, "Routen-Mutation");
    EXPECT_THAT(store->routes(), IsEmpty());
    EXPECT_LT(level("spkA", 0), 1e-6f);
}

// Outputs form the outer loop and origins the inner one, with the own device last. Two chains and
// one unchained source on four outputs make twelve routes. micB is missing because its chain
// stands for it, while the second chain is seeded although no source uses it.
TEST_F(GraphStoreRebuild, DefaultRoutesAreSeededPerSinkFromEveryChainThenEveryUnchainedSource) {
    addDevice(inputDevice("micB"));
    PatchEndpoint chained = device("micB");
    chained.chainID = kChain;
    // An AirPlay speaker is an output like the others.
    PatchEndpoint speaker{.uid = "airplay:ABC", .kind = PatchEndpoint::Kind::airplay};
    auto store = patch({device("mic"), chained}, {device("spkA"), speaker, device("spkB")});
    const UUID second = UUID::random();
    test::internals(*store).setChains({FilterChain{.id = kChain}, FilterChain{.id = second}});
    // Seeding needs no running engine, so the routes are checked without a start and without a
    // reachable speaker.
    store->syncRoutes();
    std::vector<std::string> seeded;
    for (const auto& r : store->routes()) {
        // A seeded route that comes from neither chain has a source, which makes the dereference
        // valid here.
        const std::string from = r.fromChain == kChain ? "C1" : r.fromChain == second ? "C2" : *r.fromSource;
        seeded.push_back(from + "→" + (r.toUID == store->ownDeviceUID() ? "own" : r.toUID));
        EXPECT_TRUE(r.fromChannel == "both" && r.toChannel == "both" && r.toPair == 0 && r.gain == 1 &&
                    !r.muted);
    }
    EXPECT_THAT(seeded, ElementsAre("C1→spkA", "C2→spkA", "mic→spkA", "C1→airplay:ABC", "C2→airplay:ABC",
                                    "mic→airplay:ABC", "C1→spkB", "C2→spkB", "mic→spkB", "C1→own", "C2→own",
                                    "mic→own"));
}

// With a Bluetooth sink the buffer is raised to at least 1024 frames, whatever the other sinks
// are. A stored 128 becomes 1024 and is logged, a stored 2048 is kept without a log line, and with
// nothing stored the base is 256.
TEST_F(GraphStoreRebuild, ABluetoothOutputGetsALargerBuffer) {
    SimulatedDeviceSpec headphones = outputDevice("bt");
    headphones.transport = HALTransport::bluetooth;
    addDevice(headphones);
    const struct {
        std::optional<std::int64_t> stored;
        std::vector<PatchEndpoint> sinks;
        int frames;
        bool logged;
    } cases[] = {
        {std::nullopt, {device("spkA")}, 256, false},
        {std::nullopt, {device("spkA"), device("bt")}, 1024, true},
        {2048, {device("bt")}, 2048, false},
        {128, {device("bt")}, 1024, true},
    };
    // A value of its own for the second tuning field, to show that raising the buffer leaves it
    // alone.
    UserDefaults::standard().set("primeFrames", std::int64_t{64});
    for (const auto& c : cases) {
        // The defaults outlive each case, so a case without a stored value has to remove the key
        // explicitly.
        if (c.stored)
            UserDefaults::standard().set("ioBufferFrames", *c.stored);
        else
            UserDefaults::standard().remove("ioBufferFrames");
        auto store = patch({device("mic")}, c.sinks);
        log.clear();
        start(*store);
        ASSERT_TRUE(store->isRunning());
        EXPECT_EQ(store->engine()->tuning, (EngineTuning{c.frames, 64}));
        const std::string line = "rebuild[P] Bluetooth-Ziel erkannt — IO-Puffer 1024 statt " +
                                 std::to_string(c.stored.value_or(256));
        const auto messages = log.messages(Category::graph);
        EXPECT_EQ(std::count(messages.begin(), messages.end(), line), c.logged ? 1 : 0) << c.frames;
    }
}

// The ramp has twelve steps of 20 ms, and step n sets the current target times n / 12. With a
// target of 0.6 the first three steps give 0.05, 0.1 and 0.15. Because the target is read at every
// step, muting or a new gain takes effect without restarting the ramp.
TEST_F(GraphStoreRebuild, TheOutputFadesInAndEveryStepAimsAtTheCurrentTarget) {
    auto store = patch();
    store->setOutputGain(0.6f);
    start(*store);
    // Time moves first and the volume is read afterwards, so each entry is the result of exactly
    // one step. The engine is fetched anew every time because a rebuild replaces it.
    const auto volumes = [&](int steps) {
        std::vector<float> seen;
        for (int i = 0; i < steps; ++i) {
            VirtualTime::advance(20ms);
            seen.push_back(store->engine()->outputVolume());
        }
        return seen;
    };
    // The steps are computed in floating point, so they are compared with a small tolerance rather
    // than exactly.
    const auto near = [](std::vector<float> values) {
        std::vector<::testing::Matcher<float>> matchers;
        for (float v : values) matchers.push_back(::testing::FloatNear(v, 1e-6f));
        return ::testing::ElementsAreArray(matchers);
    };

    store->rebuild("Routen-Mutation");
    // Stops right where the new engine has started and no step of its fade has run yet, hence the
    // volume of 0 below.
    letFadeOutPlay();
    EXPECT_EQ(store->engine()->outputVolume(), 0);
    EXPECT_THAT(volumes(3), near({0.05f, 0.1f, 0.15f}));
    // Muted during the fade: the remaining steps keep it silent.
    store->setOutputMuted(true);
    EXPECT_THAT(volumes(3), near({0, 0, 0}));
    // Unmuted or turned up during the fade: no jump, the ramp goes on towards the new target.
    store->setOutputMuted(false);
    // Six steps have passed, three of them muted, so the ramp stands at 0.6 × 6 / 12 = 0.3. The
    // setter applies this at once, without waiting for the next step.
    EXPECT_FLOAT_EQ(store->engine()->outputVolume(), 0.3f);
    EXPECT_THAT(volumes(2), near({0.35f, 0.4f}));
    store->setOutputGain(1.2f);
    // After step 8 the new target gives 1.2 × 8 / 12 = 0.8. The four steps left climb by 0.1 each
    // and end exactly at 1.2.
    EXPECT_FLOAT_EQ(store->engine()->outputVolume(), 0.8f);
    EXPECT_THAT(volumes(4), near({0.9f, 1.0f, 1.1f, 1.2f}));
    EXPECT_THAT(volumes(2), near({1.2f, 1.2f}));  // the fade has ended

    // A new start within the fade cancels it: the new engine starts from silence.
    store->rebuild("Routen-Mutation");
    letFadeOutPlay();
    EXPECT_THAT(volumes(5), near({0.1f, 0.2f, 0.3f, 0.4f, 0.5f}));
    store->rebuild("Routen-Mutation");
    letFadeOutPlay();
    EXPECT_EQ(store->engine()->outputVolume(), 0);
    // If the cancelled ramp were still alive, its steps would mix in here and the values would not
    // be the first two of a fresh ramp.
    EXPECT_THAT(volumes(2), near({0.1f, 0.2f}));
    VirtualTime::advance(400ms);
    EXPECT_NEAR(level("spkA", 0), kSineRMS * 1.2f, 3e-3f);
}

// A speaker that cannot be reached only changes its own state; the patch and spkA play on. The
// second half checks how volume and mute turn into decibels.
TEST_F(GraphStoreRebuild, AirPlaySinksGetTheirVolumeAndReportTheirStateToTheStore) {
    hardware.setInputSignal("mic", SimulatedSignal::sine(1000, 0.5f));
    PatchEndpoint speaker{.uid = "airplay:ABC", .kind = Kind::airplay};
    auto store = patch({device("mic")}, {device("spkA"), speaker});
    // Set before the start, so the feeder must already have the volume when the engine is made.
    test::internals(*store).setOutputVolumes({{"airplay:ABC", 0.5f}});
    start(*store);
    ASSERT_TRUE(store->isRunning());
    ASSERT_EQ(store->engine()->airPlayFeeders().size(), 1u);
    EXPECT_EQ(store->engine()->airPlayFeeders()[0]->volumeDB(), -15);
    // No address was resolved for this speaker, so the attempt to connect ends as unreachable
    // within the second.
    VirtualTime::advance(1s);
    EXPECT_EQ(store->airPlayStates().at("airplay:ABC"), AirPlaySinkFeeder::State::unreachable);
    EXPECT_THAT(log.messages(Category::airplay), Contains("Karte airplay:ABC → unreachable"));
    EXPECT_NEAR(level("spkA", 0), kSineRMS, 2e-3f);

    // Volumes above 1 are held at 0 dB, and 0 or less means -144, the value AirPlay uses for mute.
    // Without a stored volume the result equals that of 0.5. Mute wins over any volume.
    const struct {
        std::optional<float> volume;
        bool muted;
        double dB;
    } cases[] = {{0.5f, false, -15},   {1.0f, false, 0},           {1.5f, false, 0},  {0.0f, false, -144},
                 {-0.5f, false, -144}, {std::nullopt, false, -15}, {0.5f, true, -144}};
    for (const auto& c : cases) {
        test::internals(*store).setOutputVolumes(c.volume ? GraphStore::Volumes{{"airplay:ABC", *c.volume}}
                                         : GraphStore::Volumes{});
        test::internals(*store).setOutputHWMuted({{"airplay:ABC", c.muted}});
        EXPECT_EQ(test::internals(*store).airPlayDB("airplay:ABC"), c.dB) << c.volume.value_or(-1) << " " << c.muted;
    }
}

// A receiver held by another sender stays busy while the sound goes on; switching its output on, which it
// is already, is the user's retry: the speaker connects at once.
TEST_F(GraphStoreRebuild, SwitchingOnABusyAirPlayOutputRetriesItsReceiver) {
    using Reply = test::FakeRAOPReceiver::Reply;
    // Atomic because the receiver answers on its own thread while the test changes the value. It
    // is declared before the receiver, so it is still there when the receiver and its script are
    // destroyed.
    std::atomic<bool> held{true};
    test::FakeRAOPReceiver receiver;
    // An empty reply leaves the answer to the fake receiver. Status 453 to ANNOUNCE is what the
    // feeder reads as a receiver busy with another sender.
    receiver.setScript([&](const RTSPRequest& request) -> std::optional<Reply> {
        if (held && request.method == "ANNOUNCE") return Reply{.code = 453};
        return std::nullopt;
    });
    // The address has to be known before the start, otherwise the speaker would end up unreachable
    // instead of busy.
    airPlay.resolve("ABC", {"127.0.0.1", receiver.port()});
    hardware.setInputSignal("mic", SimulatedSignal::sine(1000, 0.5f));
    auto store = patch({device("mic")}, {device("spkA"), PatchEndpoint{.uid = "airplay:ABC", .kind = Kind::airplay}});
    start(*store);
    VirtualTime::advance(1s);
    ASSERT_EQ(store->airPlayStates().at("airplay:ABC"), AirPlaySinkFeeder::State::busy);
    held = false;
    // The receiver is free by now, yet two more seconds change nothing: a busy speaker is not
    // retried by itself in that time.
    VirtualTime::advance(2s);
    EXPECT_EQ(store->airPlayStates().at("airplay:ABC"), AirPlaySinkFeeder::State::busy);
    store->setSinkEnabled("airplay:ABC", true);
    VirtualTime::advance(1s);
    EXPECT_EQ(store->airPlayStates().at("airplay:ABC"), AirPlaySinkFeeder::State::playing);
}

// A rebuild carries a playing AirPlay session over to the new engine: one handshake, no TEARDOWN, the
// stream going on; a rebuild without that output ends it.
TEST_F(GraphStoreRebuild, ARebuildKeepsTheAirPlaySessionsOfItsOutputs) {
    test::FakeRAOPReceiver receiver;
    airPlay.resolve("ABC", {"127.0.0.1", receiver.port()});
    PatchEndpoint speaker{.uid = "airplay:ABC", .kind = Kind::airplay};
    auto store = patch({device("mic")}, {device("spkA"), speaker});
    start(*store);
    VirtualTime::advance(1s);
    ASSERT_EQ(store->airPlayStates().at("airplay:ABC"), AirPlaySinkFeeder::State::playing);
    // Compared with the new engine's feeder later on. Equal means the session was handed over, not
    // built again.
    const auto feeder = store->engine()->airPlayFeeders().at(0);

    store->rebuild("Gerätewechsel im Audiosystem");
    VirtualTime::advance(1s);
    ASSERT_TRUE(store->isRunning());
    EXPECT_EQ(store->engine()->airPlayFeeders().at(0), feeder);
    EXPECT_EQ(feeder->state(), AirPlaySinkFeeder::State::playing);
    const auto methods = receiver.methods();
    EXPECT_EQ(std::count(methods.begin(), methods.end(), "ANNOUNCE"), 1);
    EXPECT_EQ(std::count(methods.begin(), methods.end(), "TEARDOWN"), 0);
    // The stream went on through the rebuild: it holds the two seconds since, its sequence unbroken. The
    // datagrams reach the receiver's thread in real time, so the count is waited for.
    EXPECT_TRUE(receiver.waitForAudioPackets(static_cast<std::size_t>(2.0 * 44100 / 352) + 1));
    const auto packets = receiver.audioPackets();
    // Bytes 2 and 3 of an RTP header hold the sequence number, high byte first.
    const auto seq = [](const std::vector<std::uint8_t>& p) { return std::uint16_t(p[2] << 8 | p[3]); };
    // The difference is cut back to 16 bits, so the step from 65535 to 0 also counts as 1.
    for (std::size_t i = 1; i < packets.size(); ++i)
        ASSERT_EQ(std::uint16_t(seq(packets[i]) - seq(packets[i - 1])), 1) << i;

    // Its states still reach the store.
    receiver.closeConnection();
    // Dropping the connection shows that the feeder carried over still reports to the store after
    // its first engine has gone.
    VirtualTime::advance(200ms);
    EXPECT_EQ(store->airPlayStates().at("airplay:ABC"), AirPlaySinkFeeder::State::unreachable);
    // The lost session comes back through this explicit call, so the removal below starts from a
    // playing speaker.
    feeder->rearm();
    VirtualTime::advance(200ms);
    ASSERT_EQ(store->airPlayStates().at("airplay:ABC"), AirPlaySinkFeeder::State::playing);

    // Without the output, the next engine ends its session.
    test::internals(*store).setSinks({device("spkA")});
    store->rebuild("Routen-Mutation");
    VirtualTime::advance(1s);
    // The request arrives on the receiver's thread in real time, which advancing the virtual clock
    // does not wait for.
    EXPECT_TRUE(receiver.waitFor([&] { return receiver.requests().back().method == "TEARDOWN"; }));
    EXPECT_TRUE(store->engine()->airPlayFeeders().empty());
}

TEST_F(GraphStoreRebuild, AnUnpluggedSourceKeepsItsSlotSoTheSettingsStayAligned) {
    PatchEndpoint unplugged = device("usb-mic");
    unplugged.gainL = unplugged.gainR = 0.3f;
    unplugged.agcEnabled = true;
    PatchEndpoint mic = device("mic");
    mic.gainL = mic.gainR = 0.5f;
    auto store = patch({unplugged, mic});
    start(*store);
    ASSERT_TRUE(store->isRunning());
    EXPECT_THAT(store->engine()->sourceGains(), ElementsAre(0.5f, 0.5f, 0.3f, 0.3f));
    ASSERT_EQ(store->engine()->sourceAGC().size(), 2u);
    EXPECT_TRUE(store->engine()->sourceAGC()[1].enabled);
    // 0.5 is the microphone's own gain; a result of 0.3 would mean that it took over the unplugged
    // source's slot.
    EXPECT_NEAR(level("spkA", 0), kSineRMS * 0.5f, 2e-3f);
}

// The microphone names the output whose sound is to be removed from it. The pair has to reach the
// engine as its echo reference, and the engine has to report that microphone as the one being
// cleaned once it runs.
TEST_F(GraphStoreRebuild, TheFirstEchoCancellingMicrophoneIsCleanedAgainstItsOutput) {
    PatchEndpoint mic = device("mic");
    mic.echoCancelEnabled = true;
    mic.echoOutputUID = "spkA";
    auto store = patch({mic});
    start(*store);
    ASSERT_TRUE(store->isRunning());
    EXPECT_EQ(store->engine()->echoReference, (PatchEngine::EchoReferenceConfig{"mic", "spkA"}));
    EXPECT_EQ(store->engine()->activeEchoMicUID(), "mic");
}

}  // namespace
}  // namespace fw
