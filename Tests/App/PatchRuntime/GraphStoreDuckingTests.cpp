// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <functional>

#include "App/Support/GraphStoreFixture.hpp"
#include "FerrowaveCore/Ducking/DuckBus.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Category = FWLog::Category;
using Masks = std::map<std::string, std::uint64_t>;

// Checks how ducking and echo cancellation pass from a GraphStore to its PatchEngine, on simulated
// devices and in virtual time. Most tests take a patch from runningPatch, change a setting on the
// store, and then read the engine's masks, the level at a speaker, the log or the count of
// mutation callbacks. DuckBus is shared by the whole process: a mask names its slots by bit, and
// the value in a slot scales whatever follows it.
const UUID kPatch = *UUID::fromString("6F1C2A7E-0000-4000-8000-000000000004");
const std::string kOwn = "FW-6F1C2A7E-0000-4000-8000-000000000004";

// Microphones mic (playing a sine) and micB, speakers spkA and spkB (the system's default output), and
// a patch "P" carrying both microphones to both speakers and the own device.
class GraphStoreDucking : public test::GraphStoreTest {
protected:
    GraphStoreDucking() {
        addDevice(inputDevice("mic"));
        addDevice(inputDevice("micB"));
        addDevice(outputDevice("spkA"));
        addDevice(outputDevice("spkB"));
        // Echo cancellation without a chosen output takes the system default as its reference, so
        // the tests below expect "spkB" there.
        hardware.setDefaultOutputDevice("spkB");
        hardware.setInputSignal("mic", SimulatedSignal::sine(1000, 0.5f));
    }

    ~GraphStoreDucking() override {
        // The bus outlives the test. A slot left at 0.25 would go on lowering whatever a later
        // test attaches to it.
        for (int slot = 0; slot < DuckBus::capacity; ++slot) DuckBus::shared().set(slot, 1.0f);
    }

    std::unique_ptr<GraphStore> runningPatch() {
        auto store = makeStore(PatchConfig{.id = kPatch,
                                           .name = "P",
                                           .sources = {device("mic"), device("micB")},
                                           .sinks = {device("spkA"), device("spkB")}});
        // The own device is published and shown before the start, and the engine then carries it
        // as the third output, behind the two speakers.
        publishOwnDevice(*store);
        showDevices(*store);
        start(*store);
        EXPECT_TRUE(store->isRunning());
        // Attached only after the start, because a start saves as well; mutations thus begins at 0
        // for the test.
        store->setOnMutation([this] { ++mutations; });
        return store;
    }

    static std::vector<std::uint64_t> sourceMasks(const PatchEngine& engine) {
        std::vector<std::uint64_t> masks;
        for (const auto& duck : engine.sourceDucks()) masks.push_back(duck.externalMask);
        return masks;
    }

    int mutations = 0;
};

TEST_F(GraphStoreDucking, TheCoordinatorsMasksReachTheEngineByPositionAndAreNotSaved) {
    auto store = runningPatch();
    ASSERT_THAT(test::internals(*store).engineMatrixSinkUIDs(), ElementsAre("spkA", "spkB", kOwn));
    // Masks are bit sets: 4 is bit 2, and 1u << 5 is 32, the number expected below. "elsewhere"
    // and "gone" belong to no endpoint of this patch, so they reach no engine position, yet the
    // store keeps the maps whole.
    const Masks sources{{"micB", 4}, {"elsewhere", 1}};
    const Masks sinks{{"spkB", 1u << 5}, {"gone", 7}};
    store->setExternalDucks(sources, sinks);
    EXPECT_THAT(store->engine()->sinkDuckMasks(), ElementsAre(0, 32, 0));
    EXPECT_THAT(sourceMasks(*store->engine()), ElementsAre(0, 4));  // engine order: mic, micB
    EXPECT_EQ(test::internals(*store).externalSourceDucks(), sources);
    EXPECT_EQ(test::internals(*store).externalSinkDucks(), sinks);
    EXPECT_EQ(mutations, 0);

    // The same maps again reach nothing, not even the engine.
    store->engine()->setSinkDuckMasks({9, 9, 9});
    store->setExternalDucks(sources, sinks);
    EXPECT_THAT(store->engine()->sinkDuckMasks(), ElementsAre(9, 9, 9));

    // While stopped the maps are kept for the next start.
    store->stop();
    // The empty source map also takes back micB's earlier mask, so after the start both sources
    // stand at 0.
    store->setExternalDucks({}, {{"spkA", 2}});
    start(*store);
    EXPECT_THAT(store->engine()->sinkDuckMasks(), ElementsAre(2, 0, 0));
    EXPECT_THAT(sourceMasks(*store->engine()), ElementsAre(0, 0));
}

// Another patch's microphone speaks: its duck-bus slot falls and what follows the slot is lowered.
TEST_F(GraphStoreDucking, ADuckMaskLowersExactlyWhatItNames) {
    auto store = runningPatch();
    EXPECT_NEAR(level("spkA", 0), kSineRMS, 2e-3f);
    EXPECT_NEAR(level("spkB", 0), kSineRMS, 2e-3f);

    // Lowering the slot alone touches nothing here; the mask on the next line ties spkA to it. The
    // 400 ms then give the gain time to settle before measuring.
    DuckBus::shared().set(5, 0.25f);
    store->setExternalDucks({}, {{"spkA", 1u << 5}});
    VirtualTime::advance(400ms);
    EXPECT_NEAR(level("spkA", 0), kSineRMS * 0.25f, 2e-3f);
    EXPECT_NEAR(level("spkB", 0), kSineRMS, 2e-3f);

    // A source's mask lowers the source on every output.
    DuckBus::shared().set(6, 0.5f);
    // The maps replace the earlier ones, so spkA no longer follows slot 5, although that slot
    // still holds 0.25. That is why half the level is expected there and not 0.5 * 0.25 = 0.125 of
    // it.
    store->setExternalDucks({{"mic", 1u << 6}}, {});
    VirtualTime::advance(400ms);
    EXPECT_NEAR(level("spkA", 0), kSineRMS * 0.5f, 2e-3f);
    EXPECT_NEAR(level("spkB", 0), kSineRMS * 0.5f, 2e-3f);
}

TEST_F(GraphStoreDucking, ADuckRuleIsStoredForTheCoordinatorWithoutEngineWork) {
    auto store = runningPatch();
    // A copy from before the edits, compared at the end to show that storing a rule leaves the
    // engine's ducks alone.
    const auto ducks = store->engine()->sourceDucks();
    const DuckRule rule{.id = UUID::random(),
                        .enabled = true,
                        .targets = {DuckTarget::sink(kPatch, "spkA")},
                        .thresholdDb = -40,
                        .amountDb = -20,
                        .attackMs = 20,
                        .releaseMs = 300};
    store->setDuckRule("mic", rule);
    EXPECT_EQ(store->sources()[0].duckRule, rule);
    EXPECT_EQ(mutations, 1);
    // Three calls that change nothing: the rule already held, a source that does not exist, and
    // clearing a rule that was never set. None may trigger a save.
    store->setDuckRule("mic", rule);
    store->setDuckRule("nobody", rule);
    store->setDuckRule("micB", std::nullopt);
    EXPECT_EQ(mutations, 1);
    store->setDuckRule("mic", std::nullopt);
    EXPECT_EQ(store->sources()[0].duckRule, std::nullopt);
    EXPECT_EQ(mutations, 2);
    EXPECT_EQ(store->engine()->sourceDucks(), ducks);
}

TEST_F(GraphStoreDucking, EchoCancellationIsPlacedByARebuildOnTheChosenMicrophone) {
    auto store = runningPatch();
    using Edit = std::function<void(GraphStore&)>;
    using Text = std::optional<std::string>;
    // Captures by value, since the returned function runs long after the parameters are gone.
    const auto cancel = [](std::string uid, bool on) -> Edit {
        return [=](GraphStore& s) { s.setEchoCancel(uid, on); };
    };
    const auto speakers = [](std::string uid, Text output) -> Edit {
        return [=](GraphStore& s) { s.setEchoOutput(uid, output); };
    };
    const Edit nobody = [](GraphStore& s) {
        s.setEchoCancel("nobody", true);
        s.setEchoOutput("nobody", "spkA");
    };
    const Edit whileStopped = [](GraphStore& s) {
        s.stop();
        s.setEchoCancel("mic", true);
    };
    const struct {
        const char* what;
        Edit edit;
        // The reason expected in the log; empty means that no rebuild may happen.
        Text rebuild;
        // An edit with a rebuild counts 2, its own save and that of the restart. Speakers chosen
        // while cancellation is off need no rebuild and count 1. The last step counts 2 for the
        // stop and the edit.
        int hooks;  // a start saves too, and so does the stop of a running patch
        Text cancelling;
        Text echoOutput;
    } steps[] = {
        {"switched on", cancel("micB", true), "Echo-Unterdrückung an", 2, "micB", "spkB"},
        {"switched on again", cancel("micB", true), {}, 0, "micB", "spkB"},
        {"its speakers chosen", speakers("micB", "spkA"), "Echo-Unterdrückung: Boxen gewechselt", 2, "micB",
         "spkA"},
        {"the same speakers", speakers("micB", "spkA"), {}, 0, "micB", "spkA"},
        {"a source that is not there", nobody, {}, 0, "micB", "spkA"},
        {"switched off", cancel("micB", false), "Echo-Unterdrückung aus", 2, {}, {}},
        {"speakers chosen while off", speakers("micB", {}), {}, 1, {}, {}},
        {"switched on while stopped", whileStopped, {}, 2, {}, {}},
    };
    // The steps share one store and build on each other, so their order is part of the test:
    // "switched on again" changes nothing only because the step before it switched it on.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        log.clear();
        mutations = 0;
        step.edit(*store);
        // The fade-out has to play before anything is read, as the log, the callback count and the
        // engine are judged in their state after it.
        letFadeOutPlay();
        std::vector<std::string> rebuilds;
        for (const auto& m : log.messages(Category::graph))
            if (m.starts_with("rebuild[P] ← "))
                rebuilds.push_back(m.substr(std::string("rebuild[P] ← ").size()));
        EXPECT_EQ(rebuilds, step.rebuild ? std::vector{*step.rebuild} : std::vector<std::string>{});
        EXPECT_EQ(mutations, step.hooks);
        // There is no engine after the last step's stop, so both comparisons below have to manage
        // with null and expect empty values.
        const PatchEngine* engine = store->engine();
        EXPECT_EQ(engine ? engine->activeEchoMicUID() : std::nullopt, step.cancelling);
        EXPECT_EQ(
            engine && engine->echoReference ? std::optional(engine->echoReference->outputUID) : std::nullopt,
            step.echoOutput);
        // An empty step.cancelling equals no uid, so then neither microphone may report itself
        // active.
        for (const std::string uid : {"mic", "micB"})
            EXPECT_EQ(store->isEchoCancelActive(uid), step.cancelling == uid) << uid;
    }
    // The last step switched it on while stopped: the setting is stored although nothing is
    // cancelling yet.
    EXPECT_TRUE(store->sources()[0].echoCancelEnabled);
}

TEST_F(GraphStoreDucking, TheEchoWouldCancelTheVoiceWhenItsReferenceIsAnOutputOfThisPatch) {
    // Two sinks that belong to the patch but do not play, one switched off and one unplugged. As
    // the reference, neither carries the voice.
    PatchEndpoint off = device("spkB");
    off.enabled = false;
    PatchEndpoint unplugged = device("spkC");
    unplugged.connected = false;
    auto store = makeStore(PatchConfig{
        .id = kPatch, .name = "P", .sources = {device("mic")}, .sinks = {device("spkA"), off, unplugged}});
    // The reference is the chosen output, or the system default if none is chosen. It cancels the
    // voice only if it is an enabled, connected sink of this patch: spkA does, spkB and spkC do
    // not. The choice belongs to "mic", so "nobody" falls back to the default; with spkB chosen
    // for mic and spkA as default the answer is still true.
    const struct {
        std::optional<std::string> echoOutput;
        const char* defaultOutput;
        const char* source;
        bool cancelsVoice;
    } cases[] = {
        {{}, "spkA", "mic", true},        {{}, "spkB", "mic", false},     {"spkA", "spkB", "mic", true},
        {"spkB", "spkA", "mic", false},   {"spkC", "spkA", "mic", false}, {"elsewhere", "spkA", "mic", false},
        {"spkB", "spkA", "nobody", true}, {{}, "spkB", "nobody", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.echoOutput.value_or("(default)") << " / " << c.defaultOutput << " / " << c.source);
        hardware.setDefaultOutputDevice(c.defaultOutput);
        // Set on "mic" in every case, even where another source is asked about, which is what
        // shows that one source's choice does not leak to another.
        store->setEchoOutput("mic", c.echoOutput);
        EXPECT_EQ(store->echoWouldCancelVoice(c.source), c.cancelsVoice);
    }
}

}  // namespace
}  // namespace fw
