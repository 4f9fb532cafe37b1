// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>

#include "AudioEngine/AudioEngine.hpp"
#include "AudioEngine/AudioUnitNode.hpp"
#include "AudioUnits/Effects/DelayUnit.hpp"
#include "AudioUnits/MatrixMixerUnit.hpp"
#include "CoreAudio/HAL.hpp"
#include "FerrowaveCore/Ducking/DuckBus.hpp"
#include "FerrowaveCore/Logging/FWLog.hpp"
#include "FerrowaveCore/Engine/PatchEngine.hpp"
#include "FerrowaveCore/Engine/PatchEngineError.hpp"
#include "FerrowaveCore/Logging/LogWatch.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/VirtualTime.hpp"
#include "Support/Audio/ClickEnergy.hpp"
#include "Support/AudioUnits/GainUnit.hpp"
#include "Support/HAL/SimulatedHardwareFixture.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;


using test::GainUnit;

// Runs whole patches on simulated hardware in virtual time and judges them by what the speakers
// play, what the engine reports and what it logs. A test sets signals and tuning, starts an
// engine, advances the clock so that I/O cycles run, and then measures the recorded output. Sound
// passes from the sources through bus mixers and effect chains, then through an optional matrix,
// to the outputs. Units are shared with the engine, so tests can also check that they are detached
// again after a stop, a failed start or a retirement.
PatchEngine::Unit gainUnit(float gain) { return std::make_shared<AudioUnitNode>(std::make_shared<GainUnit>(gain)); }

/// A gain that says how long it sounds on and counts the slices it renders: whether the engine renders
/// a patch at all.
class CountingUnit final : public test::GainUnit {
public:
    explicit CountingUnit(float gain = 1.0f) : GainUnit(gain) {}
    // With no tail of its own, this unit gives the engine no reason to keep a silent patch
    // rendering.
    double tailTime() const override { return 0; }
    AUInternalRenderBlock internalRenderBlock() override {
        // The block holds the wrapped block and a share of the counter rather than the unit
        // itself, so a copy kept by the engine still adds to the number that renders() reads.
        return [inner = GainUnit::internalRenderBlock(), renders = renders_](auto... arguments) {
            renders->fetch_add(1);
            return inner(arguments...);
        };
    }
    int renders() const { return renders_->load(); }

private:
    std::shared_ptr<std::atomic<int>> renders_ = std::make_shared<std::atomic<int>>(0);
};

/// Silence, then a 0.5 tone from frame `onset` (until `end`), starting at zero.
SimulatedSignal toneFrom(std::int64_t onset, double frequency = 1000,
                         std::int64_t end = std::numeric_limits<std::int64_t>::max()) {
    // The lambda copies its parameters because the signal is evaluated long after this function
    // has returned.
    return SimulatedSignal::function([=](std::uint32_t, std::int64_t frame, double rate) {
        if (frame < onset || frame >= end) return 0.0f;
        // Phase counts from the onset, so the first frame is sin(0) = 0 and the tone starts
        // without a step. At 1000 Hz and a rate of 48000, frame onset + 12 is a quarter period in
        // and reaches the peak of 0.5.
        return 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * frequency * static_cast<double>(frame - onset) / rate));
    });
}

// Assumes a 48 kHz device: 200 ms gives 9600 frames. Rounding keeps a floating-point result just
// below a whole number from losing a frame.
std::int64_t framesOf(Duration duration) { return static_cast<std::int64_t>(std::llround(toSeconds(duration) * 48000)); }

PatchEngine::Unit matrixNode() {
    return std::make_shared<AudioUnitNode>(
        std::make_shared<MatrixMixerUnit>(MatrixMixerUnit::description, AudioComponentInstantiationOptions::none));
}

class PatchEngineTest : public test::SimulatedHardwareTest {
protected:
    // The driver comes first and brings a 16-channel output of its own, which shows up in the
    // stream lists and channel totals expected below. The two speakers differ in width so that
    // channel offsets can be told apart.
    PatchEngineTest() {
        hardware.installDriver();
        addDevice(inputDevice("mic", 1));
        addDevice(outputDevice("spkA", 2));
        addDevice(outputDevice("spkB", 4));
        hardware.setInputSignal("mic", SimulatedSignal::sine(1000, 0.5f));
    }

    // The default is one bus with an empty chain, fed by the microphone. Without routes the engine
    // falls back to its default routing, which differs from an empty list: that one silences the
    // patch.
    std::unique_ptr<PatchEngine> matrixEngine(std::vector<std::vector<PatchEngine::Unit>> chains = {{}},
                                              std::optional<std::vector<MatrixRoute>> routes = std::nullopt) {
        return std::make_unique<PatchEngine>(std::vector<std::string>{"mic"}, std::vector<std::string>{"spkA", "spkB"},
                                             PatchEngine::Taps{}, std::move(chains), std::vector<int>{0}, matrixNode(),
                                             std::move(routes), std::vector<int>{2, 4}, std::set<std::string>{});
    }

    // Measures the last 4800 frames, 100 ms at 48 kHz or 100 whole periods of the 1000 Hz tone. A
    // test has to advance further than this after a change, or the old sound is still in the
    // window.
    float level(const char* uid, std::uint32_t channel) { return hardware.outputLevel(uid, channel, 4800); }

    static float crosspoint(const PatchEngine::Unit& matrix, std::uint32_t in, std::uint32_t out) {
        // Starts at a value no route here uses, so a read that leaves it untouched fails the
        // comparison instead of passing as silence.
        AUValue value = -1;
        // The input goes in the upper 16 bits and the output in the lower: input 2 to output 1 is
        // element 131073.
        matrix->audioUnit()->getParameter(0, AudioUnitScopes::global, in << 16 | out, value);
        return value;
    }

};

TEST_F(PatchEngineTest, PlaysAMicrophoneThroughTheMatrixOnTheFirstPairOfEveryOutput) {
    auto engine = matrixEngine();
    engine->start();
    VirtualTime::advance(1s);
    EXPECT_TRUE(engine->isRunning());
    EXPECT_NEAR(level("spkA", 0), kSineRMS, 2e-3f);
    EXPECT_NEAR(level("spkA", 1), kSineRMS, 2e-3f);
    EXPECT_NEAR(level("spkB", 0), kSineRMS, 2e-3f);
    EXPECT_NEAR(level("spkB", 1), kSineRMS, 2e-3f);
    // Default routing reaches the first pair of each output, so the third channel of the
    // four-channel speaker stays silent.
    EXPECT_LT(level("spkB", 2), 1e-6f);
    // All output channels are 2 + 4 = 6, while outputLevels() gives a stereo pair.
    EXPECT_THAT(engine->outputLevelsAll().size(), 6u);
    EXPECT_EQ(engine->outputLevels().size(), 2u);
    EXPECT_NEAR(engine->outputLevel(), kSineRMS, 5e-3f);
    ASSERT_EQ(engine->inputLevels().size(), 2u);
    EXPECT_NEAR(engine->inputLevel(), kSineRMS, 5e-3f);
    EXPECT_GT(engine->captureCallCount(), 50);
    EXPECT_THAT(engine->diagnostics(), ::testing::HasSubstr("agg-out-streams [2, 4, 16]"));
    // The 22 hardware channels are 2 + 4 for the speakers and 16 for the driver's clock device.
    EXPECT_THAT(engine->diagnostics(), ::testing::HasSubstr("Fan-out auf 2 Ziele (22 HW-Kanäle)"));
    engine->stop();
}

TEST_F(PatchEngineTest, WithoutAMatrixEveryOutputHearsTheStereoSumThroughTheChain) {
    PatchEngine engine(std::vector<std::string>{"mic"}, std::vector<std::string>{"spkA", "spkB"}, {}, {gainUnit(0.5f)});
    engine.setOutputVolume(0.5f);
    engine.start();
    VirtualTime::advance(1s);
    // The chain's 0.5 and the volume's 0.5 multiply to 0.25. Bypassing the chain below takes away
    // just the first factor, which shows that the volume sits outside it.
    EXPECT_NEAR(level("spkA", 0), 0.25f * kSineRMS, 2e-3f);
    EXPECT_NEAR(level("spkB", 1), 0.25f * kSineRMS, 2e-3f);
    EXPECT_LT(level("spkB", 2), 1e-6f);
    engine.setIsBypassed(true);
    VirtualTime::advance(500ms);
    EXPECT_NEAR(level("spkA", 0), 0.5f * kSineRMS, 2e-3f);
    engine.stop();
}

TEST_F(PatchEngineTest, CrosspointsFollowTheRoutes) {
    using C = MatrixRoute::Channel;
    // Bus b owns matrix inputs 2b and 2b + 1; outputs 0 and 1 belong to spkA, 2 to 5 to spkB. A
    // route to pair 1 of output 1 therefore lands on 2 + 2 · 1 = 4 and 5. Negative pairs count as
    // the first pair: pair -1 of spkA puts bus 1's right channel on input 3, output 0.
    const struct {
        const char* what;
        std::optional<std::vector<MatrixRoute>> routes;
        std::vector<std::tuple<int, int, float>> set;  // (in, out, gain); everything else is 0
    } cases[] = {
        {"default routing: every bus on the first pair of every output", std::nullopt,
         {{0, 0, 1}, {1, 1, 1}, {2, 0, 1}, {3, 1, 1}, {0, 2, 1}, {1, 3, 1}, {2, 2, 1}, {3, 3, 1}}},
        {"empty list silences", std::vector<MatrixRoute>{}, {}},
        {"pair 1 of a stereo output is skipped, of the 4-channel one it is 4 and 5",
         std::vector<MatrixRoute>{{0, C::both, 0, 1, C::both, 1}, {0, C::both, 1, 1, C::both, 0.7f}},
         {{0, 4, 0.7f}, {1, 5, 0.7f}}},
        {"left to both", std::vector<MatrixRoute>{{1, C::left, 0, 0, C::both, 0.5f}}, {{2, 0, 0.5f}, {2, 1, 0.5f}}},
        {"both to right sums; right to left; bad bus and target skipped",
         std::vector<MatrixRoute>{{0, C::both, 1, 0, C::right, 1}, {1, C::right, 0, -1, C::left, 0.3f},
                                  {2, C::both, 0, 0, C::both, 1}, {0, C::both, 2, 0, C::both, 1}},
         {{0, 3, 1}, {1, 3, 1}, {3, 0, 0.3f}}},
        {"a later route overwrites", std::vector<MatrixRoute>{{0, C::both, 0, 0, C::both, 1}, {0, C::left, 0, 0, C::left, 0.2f}},
         {{0, 0, 0.2f}, {1, 1, 1}}},
        // Reckoned in int, pair 2^30 of the second output lands before the matrix and 2^31−2 two columns
        // before that output, on the first one's.
        {"a pair beyond its output, however far, and a gain that is no number play nothing",
         std::vector<MatrixRoute>{{0, C::both, 1, 1 << 30, C::both, 1},
                                  {0, C::both, 1, std::numeric_limits<int>::max(), C::both, 1},
                                  {1, C::both, 1, std::numeric_limits<int>::max() - 1, C::both, 1},
                                  {1, C::left, 1, std::numeric_limits<int>::min(), C::both, 1},
                                  {0, C::both, 0, 0, C::both, std::numeric_limits<float>::quiet_NaN()}},
         {{2, 2, 1}, {2, 3, 1}}},
    };
    for (const auto& c : cases) {
        auto matrix = matrixNode();
        // Two buses exist although the one source feeds bus 0, so that routes from bus 1 have
        // matrix inputs to address.
        PatchEngine engine(std::vector<std::string>{"mic"}, std::vector<std::string>{"spkA", "spkB"}, {}, {{}, {}},
                           std::vector<int>{0}, matrix, c.routes, std::vector<int>{2, 4}, {});
        engine.start();
        // Checks all 4 · 6 crosspoints, so a route that spills onto a neighbouring output is
        // caught as well as one that is missing.
        for (int in = 0; in < 4; ++in)
            for (int out = 0; out < 6; ++out) {
                // A crosspoint the case does not list has to be exactly 0, including those that
                // default routing would have opened.
                float expected = 0;
                for (const auto& [i, o, g] : c.set)
                    if (i == in && o == out) expected = g;
                EXPECT_EQ(crosspoint(matrix, in, out), expected) << c.what << " (" << in << " → " << out << ")";
            }
        engine.stop();
    }
}

TEST_F(PatchEngineTest, RoutesSetWhileStoppedApplyAtTheNextStartAndLiveWhileRunning) {
    auto matrix = matrixNode();
    PatchEngine engine(std::vector<std::string>{"mic"}, std::vector<std::string>{"spkA", "spkB"}, {}, {{}}, {0}, matrix,
                       std::nullopt, std::vector<int>{2, 4}, {});
    // Set before the start, this list takes the place of the default routing that the
    // constructor's nullopt asks for; otherwise spkA would sound too.
    engine.applyMatrixRoutes({{0, MatrixRoute::Channel::both, 1, 0, MatrixRoute::Channel::both, 1}});
    engine.start();
    VirtualTime::advance(1s);
    EXPECT_LT(level("spkA", 0), 1e-6f);
    EXPECT_NEAR(level("spkB", 0), kSineRMS, 2e-3f);
    // A new list replaces the old one as a whole: spkB falls silent because the new list no longer
    // names it.
    engine.applyMatrixRoutes({{0, MatrixRoute::Channel::both, 0, 0, MatrixRoute::Channel::both, 0.5f}});
    VirtualTime::advance(500ms);
    EXPECT_NEAR(level("spkA", 0), 0.5f * kSineRMS, 2e-3f);
    EXPECT_LT(level("spkB", 0), 1e-6f);
    engine.stop();
}

TEST_F(PatchEngineTest, ADuckBusSlotLowersOnlyTheMaskedOutput) {
    auto engine = matrixEngine();
    // Masks follow the order of the outputs and each bit selects a duck bus slot: spkA listens to
    // none, spkB to slot 5.
    engine->setSinkDuckMasks({0, 1ull << 5});
    engine->start();
    DuckBus::shared().set(5, 0.25f);
    VirtualTime::advance(1s);
    EXPECT_NEAR(level("spkA", 0), kSineRMS, 2e-3f);
    EXPECT_NEAR(level("spkB", 0), 0.25f * kSineRMS, 2e-3f);
    // An empty list lifts the ducking although slot 5 itself still holds 0.25.
    engine->setSinkDuckMasks({});
    VirtualTime::advance(500ms);
    EXPECT_NEAR(level("spkB", 0), kSineRMS, 2e-3f);
    engine->stop();
}

TEST_F(PatchEngineTest, RemovingAChainUnitRewiresAroundIt) {
    auto first = gainUnit(0.5f), second = gainUnit(0.5f);
    auto engine = matrixEngine({{first, second}});
    EXPECT_FALSE(engine->removeChainUnit(first));  // not running
    engine->start();
    VirtualTime::advance(1s);
    EXPECT_NEAR(level("spkA", 0), 0.25f * kSineRMS, 2e-3f);

    // Removed from the end forwards, so that both rewirings are covered: first a unit remains to
    // feed the matrix, then none does. The level doubles each time, 0.25 to 0.5 to 1, as one
    // factor of 0.5 leaves the path.
    EXPECT_TRUE(engine->removeChainUnit(second));  // the last one: the first feeds the matrix
    VirtualTime::advance(500ms);
    EXPECT_NEAR(level("spkA", 0), 0.5f * kSineRMS, 2e-3f);
    EXPECT_TRUE(engine->removeChainUnit(first));  // the only one: the bus mixer feeds the matrix
    VirtualTime::advance(500ms);
    EXPECT_NEAR(level("spkA", 0), kSineRMS, 2e-3f);
    EXPECT_TRUE(engine->effectUnits().empty());
    EXPECT_EQ(first->engine(), nullptr);
    // The unit has left the chain, so a second removal finds nothing and reports false without
    // disturbing the running engine.
    EXPECT_FALSE(engine->removeChainUnit(first));
    engine->stop();
}

TEST_F(PatchEngineTest, StartDecisionsFollowTheTopology) {
    // Three outputs of 2 channels with a matrix: a 6-channel layout; counts normalised; clock added.
    PatchEngine three(std::vector<std::string>{"mic"}, std::vector<std::string>{"spkA", "spkB", "airplay:"}, {}, {{}},
                      {0}, matrixNode(), std::nullopt, std::vector<int>{1}, {});
    // The single count of 1 is raised to 2 and the outputs without a count get 2 as well, which
    // makes the six channels expected of the format below.
    EXPECT_THAT(three.outputChannelCounts(), ElementsAre(2, 2, 2));
    // The engine does not capture this microphone, so the start leaves echo cancellation off
    // rather than failing.
    three.echoReference = PatchEngine::EchoReferenceConfig{"other-mic", "spkA"};
    three.start();
    const AudioFormat format = three.audioEngine().outputNode()->inputFormat(0);
    EXPECT_EQ(format.channelCount, 6u);
    ASSERT_TRUE(format.layout);
    EXPECT_EQ(format.layout->tag, (147u << 16) | 6u);
    EXPECT_EQ(three.activeEchoMicUID(), std::nullopt);
    EXPECT_TRUE(three.airPlayFeeders().empty());  // "airplay:" alone names no receiver

    // A second start only warns.
    const test::LogWatch second;
    three.start();
    EXPECT_THAT(second.messages(), ElementsAre("PatchEngine.start() übersprungen — Instanz läuft bereits"));
    three.stop();

    // The driver's clock as the only output: no separate clock; a single plain output gets no map;
    // no buffer-size write with a tuning of 0.
    hardware.clearWrites();
    // This output is the 16-channel clock device itself, which is why the diagnostics list one
    // stream, [16], instead of an output followed by the clock.
    PatchEngine clockOnly("mic", "Ferrowave16ch_UID", {});
    clockOnly.start();
    for (const auto& write : hardware.writes()) EXPECT_NE(write.address.selector, HALSelector::bufferFrameSize);
    AudioUnitPropertyValue map;
    clockOnly.audioEngine().outputNode()->audioUnit()->getProperty(AudioUnitProperty::channelMap,
                                                                   AudioUnitScopes::output, 0, map);
    EXPECT_TRUE(std::get<std::vector<std::int32_t>>(map).empty());
    EXPECT_THAT(clockOnly.diagnostics(), ::testing::HasSubstr("agg-out-streams [16] · quellen 1+0 taps"));
    clockOnly.stop();

    // A tuning writes the buffer size of both aggregates.
    PatchEngine tuned("mic", "spkA", {});
    // The tuning has to be in place before the start, which is when the buffer sizes are written.
    tuned.tuning = EngineTuning{256, 0};
    hardware.clearWrites();
    tuned.start();
    int sizeWrites = 0;
    for (const auto& write : hardware.writes()) sizeWrites += write.address.selector == HALSelector::bufferFrameSize;
    EXPECT_EQ(sizeWrites, 2);
    tuned.stop();
}

TEST_F(PatchEngineTest, EchoCancellationPairsTheMicrophoneWithTheSpeakerTap) {
    const test::LogWatch log;
    PatchEngine engine("mic", "spkA", {});
    engine.echoReference = PatchEngine::EchoReferenceConfig{"mic", "spkA"};
    engine.start();
    // The echo reference takes effect because its microphone is one of the engine's inputs;
    // compare the "other-mic" case, which stays off.
    EXPECT_EQ(engine.activeEchoMicUID(), "mic");
    EXPECT_THAT(log.messages("engine"), ::testing::Contains("Echo-Unterdrückung an: Mikro mic, Boxen spkA"));
    engine.stop();
    EXPECT_EQ(engine.activeEchoMicUID(), std::nullopt);
}

TEST_F(PatchEngineTest, StopLeavesTheEngineQuietAndDetached) {
    auto matrix = matrixNode();
    auto unit = gainUnit(1.0f);
    PatchEngine engine(std::vector<std::string>{"mic"}, std::vector<std::string>{"spkA"}, {}, {{unit}}, {0}, matrix,
                       std::nullopt, std::nullopt, {});
    // Must not spoil the start that follows: an engine stopped before its first run can still be
    // started.
    engine.stop();  // never ran: only clears the start flag
    engine.start();
    VirtualTime::advance(500ms);
    engine.stop();
    EXPECT_FALSE(engine.isRunning());
    // Without a running capture the count is -1, which tells "not capturing" apart from a capture
    // that has had no calls yet.
    EXPECT_EQ(engine.captureCallCount(), -1);
    EXPECT_TRUE(engine.inputLevels().empty());
    EXPECT_TRUE(engine.outputLevelsAll().empty());
    EXPECT_EQ(matrix->engine(), nullptr);
    EXPECT_EQ(unit->engine(), nullptr);
    // Lets enough time pass that the level window holds nothing played before the stop.
    VirtualTime::advance(500ms);
    EXPECT_LT(level("spkA", 0), 1e-6f);
    // Comparing created with destroyed proves that the stop leaks no aggregate, whatever number
    // the patch needed.
    EXPECT_EQ(hardware.counters().aggregatesCreated, hardware.counters().aggregatesDestroyed);

    // The same units serve the next engine.
    PatchEngine next(std::vector<std::string>{"mic"}, std::vector<std::string>{"spkA"}, {}, {{unit}}, {0}, matrix,
                     std::nullopt, std::nullopt, {});
    next.start();
    VirtualTime::advance(1s);
    EXPECT_NEAR(level("spkA", 0), kSineRMS, 2e-3f);
    next.stop();
}

TEST_F(PatchEngineTest, AFailedStartLeavesNoListenerAndNoAttachedNodeBehind) {
    auto matrix = matrixNode();
    auto unit = gainUnit(1.0f);
    // Held by pointer so that the test can destroy the engine before it compares the aggregate
    // counts at the end.
    auto engine = std::make_unique<PatchEngine>(std::vector<std::string>{"mic"}, std::vector<std::string>{"spkA"},
                                                PatchEngine::Taps{}, std::vector<std::vector<PatchEngine::Unit>>{{unit}},
                                                std::vector<int>{0}, matrix, std::nullopt, std::nullopt,
                                                std::set<std::string>{});
    // The failure is armed for one device start and comes late, when the nodes are already
    // attached, so the start has a good deal to undo.
    hardware.failNextDeviceStart(HALStatus::unspecified);  // the output unit's I/O does not start
    EXPECT_THROW(engine->start(), PatchEngineError);
    EXPECT_FALSE(engine->isRunning());
    EXPECT_EQ(matrix->engine(), nullptr);
    EXPECT_EQ(unit->engine(), nullptr);

    // Moving the output unit now reaches no listener: nothing is reasserted or restarted.
    const test::LogWatch moved;
    // In a running engine this move would be noticed and reverted. Here it probes for a listener
    // left over from the failed start.
    engine->audioEngine().outputNode()->audioUnit()->setProperty(
        AudioUnitProperty::currentDevice, AudioUnitScopes::global, 0, std::uint32_t{*hardware.deviceID("spkB")});
    VirtualTime::advance(200ms);
    EXPECT_THAT(moved.messages(), ::testing::IsEmpty());
    EXPECT_FALSE(engine->audioEngine().isRunning());
    engine.reset();
    EXPECT_EQ(hardware.counters().aggregatesCreated, hardware.counters().aggregatesDestroyed);
}

TEST_F(PatchEngineTest, AnEffectThatCannotPrepareFailsTheStartAsAnEngineStartFailure) {
    auto good = gainUnit(1.0f), bad = gainUnit(1.0f);
    // A unit that may render no frames cannot allocate its render resources. It sits second in the
    // chain, so the good unit ahead of it is there to be rolled back.
    bad->audioUnit()->setMaximumFramesToRender(0);
    PatchEngine engine(std::vector<std::string>{"mic"}, std::vector<std::string>{"spkA"}, {}, {{good, bad}}, {0},
                       matrixNode(), std::nullopt, std::nullopt, {});
    try {
        engine.start();
        // Without this line a start that wrongly succeeds would skip the handler and let the test
        // go on.
        ADD_FAILURE() << "started";
    } catch (const PatchEngineError& error) {
        EXPECT_EQ(error, PatchEngineError::engineStartFailed(
                             "Audio-Engine: ein Knoten ließ sich nicht vorbereiten (Plug-in-Fehler (Status -10875))"));
    }
    EXPECT_FALSE(engine.isRunning());
    EXPECT_EQ(good->engine(), nullptr);
    // Detaching is not enough: render resources given to the healthy unit before its neighbour
    // failed have to be released as well.
    EXPECT_FALSE(good->audioUnit()->renderResourcesAllocated());
}

// At every I/O buffer size the hardware accepts, the bus rings keep the reader at its priming distance:
// once primed, the microphone plays without a gap.
TEST_F(PatchEngineTest, PlaysWithoutGapsAtEveryDeviceBufferSize) {
    // At 750 Hz a period is 64 frames, so 960 frames hold exactly 15 and the RMS of a window does
    // not depend on its phase.
    hardware.setInputSignal("mic", SimulatedSignal::sine(750, 0.5f));
    // Runs from small to large sizes, with 7000 as one that is no power of two.
    for (int frames : {1024, 2048, 4096, 6144, 7000, 8192}) {
        PatchEngine engine("mic", "spkA", {});
        engine.tuning = EngineTuning{frames, 0};
        engine.start();
        VirtualTime::advance(3s);
        // The last second, in windows of 15 whole periods of the tone.
        const auto played = hardware.recentOutput("spkA", 0, 48000);
        for (std::size_t at = 0; at + 960 <= played.size(); at += 960) {
            double sum = 0;
            // A gap shows up as a lower RMS. One lost period of the 15 scales it by √(14/15), from
            // about 0.354 to 0.342, well outside the tolerance of 0.002.
            for (std::size_t i = at; i < at + 960; ++i) sum += static_cast<double>(played[i]) * played[i];
            ASSERT_NEAR(std::sqrt(sum / 960), kSineRMS, 2e-3) << frames << "-frame buffers, at frame " << at;
        }
        const auto progress = engine.ringProgress();
        ASSERT_TRUE(progress);
        // The distance between writer and reader may exceed the priming distance by 8192 frames at
        // most, so latency stays bounded even with large buffers.
        EXPECT_LE(progress->written - progress->readMax, engine.bridge()->primeFrames() + 2 * 4096) << frames;
        engine.stop();
    }
}

// A source gain, the output volume, the bypass of the chain and the routes change while a low tone
// plays: none of them may jump, so the largest step between two samples stays that of the tone.
TEST_F(PatchEngineTest, ARetiredEngineFadesOutThenStopsAndLetsItsUnitsAndOutputsGo) {
    // The largest step between neighbouring samples of a sine of amplitude 0.5 at 1000 Hz is 2 ·
    // 0.5 · sin(π · 1000 / 48000), about 0.065. A cut at full level could jump by up to 0.5.
    const float toneStep = 0.5f * 2 * std::sin(std::numbers::pi_v<float> * 1000 / 48000);
    // An I/O cycle of 256 frames (5.3 ms): the fade and a cycle of silence have played after 5 ms and
    // two cycles at the most; devices that no longer play are waited for two cycles and 20 ms.
    const struct {
        const char* what;
        bool start;
        const char* stalled;
        Duration before, atTheLatest;
    } cases[] = {
        {"playing", true, nullptr, 10ms, 12ms},
        {"its speaker stalled", true, "spkB", 30ms, 32ms},
        {"never started", false, nullptr, 0ms, 0ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto unit = gainUnit(1.0f);
        auto matrix = matrixNode();
        auto engine = std::make_unique<PatchEngine>(std::vector<std::string>{"mic"},
                                                    std::vector<std::string>{"spkA", "spkB"}, PatchEngine::Taps{},
                                                    std::vector<std::vector<PatchEngine::Unit>>{{unit}},
                                                    std::vector<int>{0}, matrix, std::nullopt, std::vector<int>{2, 4},
                                                    std::set<std::string>{});
        engine->tuning = EngineTuning{256, 0};
        if (c.start) engine->start();
        VirtualTime::advance(1s);
        // Stalled only once it has been playing, so that the retirement meets a device whose I/O
        // has stopped moving.
        if (c.stalled) hardware.setDeviceStalled(c.stalled, true);

        const MonoTime asked = Clock::now();
        std::optional<Duration> doneAfter;
        // Ownership passes to retire(), which keeps the engine alive until the fade is over. The
        // callback writes to a local of this iteration, so it has to have run before the iteration
        // ends.
        PatchEngine::retire(std::move(engine), [&](Duration, Duration) { doneAfter = Clock::now() - asked; });
        if (c.atTheLatest > 0ms) {
            // Stops 1 ms short of the earliest allowed end, at 9 ms for the playing case, to show
            // that the engine neither finishes early nor detaches its units before the fade is
            // done.
            VirtualTime::advance(c.before - 1ms);
            EXPECT_FALSE(doneAfter);
            EXPECT_NE(unit->engine(), nullptr);
        }
        // Brings the total to exactly the latest allowed time: 9 ms + 3 ms = 12 ms. For the engine
        // that never started it is a single millisecond.
        VirtualTime::advance(c.atTheLatest - c.before + 1ms);
        ASSERT_TRUE(doneAfter);
        EXPECT_GE(*doneAfter, c.before);
        EXPECT_LE(*doneAfter, c.atTheLatest);
        EXPECT_EQ(unit->engine(), nullptr);
        EXPECT_EQ(matrix->engine(), nullptr);
        EXPECT_EQ(hardware.counters().aggregatesCreated, hardware.counters().aggregatesDestroyed);

        if (c.stalled) {
            hardware.setDeviceStalled(c.stalled, false);
            continue;  // what a stalled device last played is its own doing
        }
        // The last 9600 frames are 200 ms and so contain the whole fade. The factor of 1.5 leaves
        // room for the slope of the fade on top of the tone.
        EXPECT_LE(test::largestStep(hardware.recentOutput("spkA", 0, 9600)), 1.5f * toneStep);
    }
}

TEST_F(PatchEngineTest, LiveChangesNeverClick) {
    hardware.setInputSignal("mic", SimulatedSignal::sine(50, 0.5f));
    // A 50 Hz tone moves by at most about 0.0033 per sample, so a jump stands out: halving the
    // gain at a peak of 0.25 without a ramp would step by 0.125.
    const float toneStep = 0.5f * static_cast<float>(2 * std::numbers::pi * 50 / 48000);
    auto engine = matrixEngine({{gainUnit(0.5f)}});
    engine->start();
    VirtualTime::advance(1s);
    const std::vector<std::function<void()>> changes = {
        [&] { engine->setSourceGains({0.5f, 0.5f}); },
        [&] { engine->setOutputVolume(0.5f); },
        [&] { engine->setIsBypassed(true); },
        [&] { engine->applyMatrixRoutes({{0, MatrixRoute::Channel::both, 0, 0, MatrixRoute::Channel::both, 0.5f}}); },
        [&] { engine->setIsBypassed(false); },
    };
    for (const auto& change : changes) {
        // The tone's period is 20 ms, so steps of 37 ms put each change at a different phase.
        // Changes that all fell on a zero crossing could hide a jump.
        VirtualTime::advance(37ms);
        change();
    }
    VirtualTime::advance(200ms);
    // The five changes and the final wait take 385 ms, so the last 24000 frames, 500 ms, cover
    // them all.
    EXPECT_LT(test::largestStep(hardware.recentOutput("spkA", 0, 24000)), toneStep * 1.5f);
    // All of them arrived: 0.5 (gain) · 0.5 (volume) · 0.5 (route) · 0.5 (the unit, in again).
    EXPECT_NEAR(level("spkA", 0), 0.0625f * kSineRMS, 1e-3f);
    engine->stop();
}

// A silent patch stops rendering after a second of quiet; the first tone after it is heard at once,
// whole and as late as one played before the patch could rest.
TEST_F(PatchEngineTest, ATonesOnsetAfterALongSilenceArrivesWholeAndOnTime) {
    std::vector<std::int64_t> latencies;
    // The short silence ends before the patch may rest and gives the reference latency; the long
    // one lets it rest.
    for (const Duration silence : {Duration(300ms), Duration(5s)}) {
        SCOPED_TRACE(toSeconds(silence));
        auto counter = std::make_shared<CountingUnit>();
        auto engine = matrixEngine({{std::make_shared<AudioUnitNode>(counter)}});
        engine->tuning = EngineTuning{256, 0};
        // Counted from the device's present frame, because the simulated clock does not start
        // again at zero for the second round.
        const std::int64_t onset = hardware.currentFrame("mic") + framesOf(silence);
        hardware.setInputSignal("mic", toneFrom(onset));
        engine->start();
        VirtualTime::advance(silence - 200ms);
        const int renders = counter->renders();
        VirtualTime::advance(150ms);
        // Compares two truths: after 300 ms of silence the count has to have moved on, after 5 s
        // it has to stand still. The interval ends 50 ms before the onset, so the tone cannot
        // disturb it.
        EXPECT_EQ(counter->renders() == renders, silence > 2s) << "whether the silent patch rested";

        VirtualTime::advance(550ms);
        const auto first = hardware.firstSoundFrame("spkA", 0);
        ASSERT_TRUE(first);
        latencies.push_back(*first - onset);
        // Reaches back exactly to the first sounding frame, so index 0 is the start of the tone
        // and the 960 frames below are its first 20 ms. Frames lost while waking would lower their
        // RMS.
        const auto played = hardware.recentOutput("spkA", 0, static_cast<std::size_t>(hardware.currentFrame("spkA") - *first));
        double sum = 0;
        for (std::size_t i = 0; i < 960; ++i) sum += static_cast<double>(played[i]) * played[i];
        EXPECT_NEAR(std::sqrt(sum / 960), kSineRMS, 2e-3) << "the first 20 ms";
        EXPECT_GT(counter->renders(), renders);
        engine->stop();
    }
    // Equality to the frame: waking from rest may not add even one frame of delay.
    EXPECT_EQ(latencies[0], latencies[1]);
}

// An echo 1.8 s after a burst, through a second and more of quiet output: the patch rests only after
// its tail has played.
TEST_F(PatchEngineTest, ADelaysEchoIsHeardBeforeTheSilentPatchRests) {
    auto delay = std::make_shared<DelayUnit>(DelayUnit::description, AudioComponentInstantiationOptions::none);
    // One echo and no dry sound: the output stays silent for the 1.8 s between burst and echo,
    // longer than the second of quiet after which a patch may otherwise rest.
    delay->parameterTree()->parameterWithAddress(DelayUnit::delayTime)->setValue(1.8f);
    delay->parameterTree()->parameterWithAddress(DelayUnit::feedback)->setValue(0);
    delay->parameterTree()->parameterWithAddress(DelayUnit::wetDryMix)->setValue(100);
    auto counter = std::make_shared<CountingUnit>();
    // The counter comes after the delay and has no tail, so the delay's tail is what has to keep
    // the patch rendering.
    auto engine = matrixEngine({{std::make_shared<AudioUnitNode>(delay), std::make_shared<AudioUnitNode>(counter)}});
    const std::int64_t onset = hardware.currentFrame("mic") + framesOf(500ms);
    hardware.setInputSignal("mic", toneFrom(onset, 1000, onset + framesOf(200ms)));
    engine->start();
    // Ends at 2450 ms. The echo sounds from about 2300 to 2500 ms, so the 100 ms window measured
    // next lies inside it.
    VirtualTime::advance(500ms + 1800ms + 150ms);
    EXPECT_NEAR(hardware.outputLevel("spkA", 0, 4800), kSineRMS, 2e-2f) << "the echo (through the delay's low-pass)";
    // Long enough for the echo, the tail and the following second of quiet to pass before the
    // renders are counted.
    VirtualTime::advance(3s);
    const int renders = counter->renders();
    VirtualTime::advance(200ms);
    EXPECT_EQ(counter->renders(), renders) << "rests once the echo is over";
    engine->stop();
}

// The output volume or the chain's bypass changed while the patch rests: the next tone is heard at
// the new setting, reached by the usual ramp rather than a jump.
TEST_F(PatchEngineTest, AChangeMadeWhileThePatchRestsIsHeardRampedWhenSoundReturns) {
    const float toneStep = 0.5f * static_cast<float>(2 * std::numbers::pi * 50 / 48000);
    const struct {
        const char* what;
        std::function<void(PatchEngine&)> change;
        float level;
    } cases[] = {
        {"volume", [](PatchEngine& engine) { engine.setOutputVolume(0.25f); }, 0.5f * 0.25f},
        {"bypass", [](PatchEngine& engine) { engine.setIsBypassed(true); }, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto counter = std::make_shared<CountingUnit>(0.5f);
        auto engine = matrixEngine({{std::make_shared<AudioUnitNode>(counter)}});
        const std::int64_t onset = hardware.currentFrame("mic") + framesOf(3s);
        hardware.setInputSignal("mic", toneFrom(onset, 50));
        engine->start();
        // The tone starts at 3 s. At 2.5 s the patch has been resting for a while, and the change
        // is made in that state.
        VirtualTime::advance(2500ms);
        const int renders = counter->renders();
        c.change(*engine);
        // Ends 100 ms before the tone, so an unchanged count means that the change itself did not
        // wake the patch.
        VirtualTime::advance(400ms);
        EXPECT_EQ(counter->renders(), renders) << "rests through the change";
        VirtualTime::advance(600ms);
        // The 24000 frames reach back over the 500 ms of tone, including its onset, where a
        // setting applied in one jump would show.
        EXPECT_LT(test::largestStep(hardware.recentOutput("spkA", 0, 24000)), toneStep * 1.5f);
        EXPECT_NEAR(level("spkA", 0), c.level * kSineRMS, 2e-3f);
        engine->stop();
    }
}

TEST_F(PatchEngineTest, AMovedOutputUnitIsMovedBackToThePatchAggregate) {
    PatchEngine engine("mic", "spkA", {});
    engine.start();
    // Starts listening after the start, so the exact match below holds the messages of the move
    // alone.
    const test::LogWatch log;
    const auto& unit = engine.audioEngine().outputNode()->audioUnit();
    AudioUnitPropertyValue own;
    // Remembers the aggregate the engine chose, since its ID is known only once the engine runs.
    unit->getProperty(AudioUnitProperty::currentDevice, AudioUnitScopes::global, 0, own);
    const AudioObjectID spkB = *hardware.deviceID("spkB");
    unit->setProperty(AudioUnitProperty::currentDevice, AudioUnitScopes::global, 0, std::uint32_t{spkB});
    VirtualTime::advance(1s);

    AudioUnitPropertyValue now;
    unit->getProperty(AudioUnitProperty::currentDevice, AudioUnitScopes::global, 0, now);
    EXPECT_EQ(now, own);
    // Exactly two messages: moving the unit back changes its device as well, and that must not set
    // off another repair.
    EXPECT_THAT(log.messages("engine"),
                ElementsAre("Output-Unit wurde auf Gerät " + std::to_string(spkB) +
                                " umgehängt — zurück auf Patch-Aggregat " + std::to_string(std::get<std::uint32_t>(own)),
                            "Output-Unit zurück auf Patch-Aggregat, Engine läuft=true"));
    EXPECT_NEAR(level("spkA", 0), kSineRMS, 2e-3f);
    engine.stop();
}

TEST_F(PatchEngineTest, AirPlayOutputsGetFeedersThatReportAnUnreachableReceiver) {
    hardware.setInputSignal("mic", SimulatedSignal::sine(1000, 0.5f));
    PatchEngine engine(std::vector<std::string>{"mic"}, std::vector<std::string>{"spkA", "spkB", "airplay:ABC"}, {},
                       {{}}, {0}, matrixNode(), std::nullopt, std::vector<int>{2, 4, 2}, {});
    std::vector<std::pair<std::string, AirPlaySinkFeeder::State>> states;
    engine.setOnAirPlayStateChange([&](const std::string& uid, AirPlaySinkFeeder::State s) { states.emplace_back(uid, s); });
    // Finds no host for any receiver. Like the state handler, it is installed before the start,
    // because the feeders begin to connect from there on.
    engine.airPlayResolver = [](const std::string&) { return std::nullopt; };
    engine.start();
    ASSERT_EQ(engine.airPlayFeeders().size(), 1u);
    // The AirPlay output takes its channels from the matrix after those of the speakers, at 2 + 4
    // = 6.
    EXPECT_EQ(engine.airPlayFeeders()[0]->source().channelOffset(), 6);
    EXPECT_THAT(engine.diagnostics(), ::testing::HasSubstr(" · airplay 1"));
    VirtualTime::advance(1s);

    EXPECT_EQ(engine.airPlayState("airplay:ABC"), AirPlaySinkFeeder::State::unreachable);
    EXPECT_EQ(engine.airPlayState("airplay:XYZ"), std::nullopt);
    // One attempt gives two states, connecting and then unreachable; a repeated report within the
    // second would fail the count.
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0].second, AirPlaySinkFeeder::State::connecting);
    EXPECT_EQ(states[1].second, AirPlaySinkFeeder::State::unreachable);
    EXPECT_EQ(engine.airPlayFeeders()[0]->lastError(), "kein Host für airplay:ABC — Gerät nicht in Bonjour");
    const auto diagnostics = engine.airPlayDiagnostics("airplay:ABC");
    ASSERT_TRUE(diagnostics);
    // Measured at the feeder's source: the 0.5 tone arrives there although no receiver can be
    // reached, which separates a connection fault from a silent patch.
    EXPECT_GT(diagnostics->peak, 0.4f);
    ASSERT_TRUE(diagnostics->sinceSound);
    EXPECT_LT(*diagnostics->sinceSound, 0.1);
    EXPECT_GT(engine.airPlayStats("airplay:ABC")->framesPushed, 0u);
    engine.setAirPlayVolume("airplay:XYZ", -3);  // no such output: nothing happens
    engine.setAirPlayVolume("airplay:ABC", -3);
    // The volume is kept for a feeder that has no connection.
    EXPECT_EQ(engine.airPlayFeeders()[0]->volumeDB(), -3);
    // The other outputs play on.
    EXPECT_NEAR(level("spkA", 0), kSineRMS, 2e-3f);
    engine.stop();
    EXPECT_TRUE(engine.airPlayFeeders().empty());
}

TEST_F(PatchEngineTest, MatrixMixerIsMadeThroughTheComponentManager) {
    PatchEngine::Unit made;
    std::exception_ptr error;
    // The callback may come later, so it stores its results in locals that stay alive until the
    // pending work has run.
    PatchEngine::makeMatrixMixer([&](PatchEngine::Unit unit, std::exception_ptr e) {
        made = std::move(unit);
        error = e;
    });
    // Delivers the answer without advancing by a set time; before this the unit cannot be relied
    // on to be there.
    VirtualTime::runPending();
    ASSERT_TRUE(made);
    EXPECT_FALSE(error);
    EXPECT_EQ(made->audioUnit()->componentDescription(), MatrixMixerUnit::description);
}

}  // namespace
}  // namespace fw
