// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <cmath>
#include <memory>

#include "CoreAudio/HAL.hpp"
#include "FerrowaveCore/Devices/AggregateDevice.hpp"
#include "FerrowaveCore/Ducking/DuckBus.hpp"
#include "FerrowaveCore/Logging/FWLog.hpp"
#include "FerrowaveCore/Engine/InputBridge.hpp"
#include "FerrowaveCore/Engine/InputBridgeTestSupport.hpp"
#include "FerrowaveCore/Engine/PatchEngineError.hpp"
#include "FerrowaveCore/Devices/ProcessTap.hpp"
#include "Foundation/VirtualTime.hpp"
#include "Support/HAL/SimulatedHardwareFixture.hpp"

namespace fw {
namespace {

using test::InputList;
using test::renderBus;
using test::Stereo;
using ::testing::HasSubstr;
using namespace std::chrono_literals;

class InputBridgeTest : public test::SimulatedHardwareTest {
protected:
    InputBridgeTest() {
        hardware.installDriver();
        addDevice(inputDevice("mic", 1));
    }
    std::unique_ptr<InputBridge> micBridge(EngineTuning tuning) {
        return std::make_unique<InputBridge>(std::vector<std::string>{"mic"}, std::vector<std::string>{},
                                             std::vector<int>{0}, 1, tuning, std::set<std::string>{},
                                             std::nullopt, duckBus);
    }

    /// Writes `frames` frames whose value is their frame number + 1, so a read shows where it came from.
    static void feed(InputBridge& bridge, std::int64_t frames) {
        const std::int64_t first = bridge.ringProgress().written;
        InputList in;
        in.stream(1, frames,
                  [first](std::uint32_t, std::int64_t f) { return static_cast<float>(first + f + 1); });
        bridge.captureForTesting(in.list());
    }

    /// The value of ring frame `frame` as feed() wrote it, scaled by the fades the read side applies.
    static void expectFrames(const std::vector<float>& out, std::size_t at, std::size_t count,
                             std::int64_t frame, const char* what, int fadeIn = 0, int fadeOut = 0) {
        for (std::size_t i = 0; i < count; ++i) {
            float expected = static_cast<float>(frame + static_cast<std::int64_t>(i) + 1);
            if (static_cast<int>(i) < fadeIn)
                expected *= static_cast<float>(i + 1) / static_cast<float>(fadeIn);
            const auto fromEnd = static_cast<int>(count - i);
            if (fromEnd <= fadeOut) expected *= static_cast<float>(fromEnd) / static_cast<float>(fadeOut);
            ASSERT_FLOAT_EQ(out[at + i], expected) << what << " at " << at + i;
        }
    }

    static std::string lastLog(const char* category) {
        const auto entries = FWLog::recent(1, category);
        return entries.empty() ? std::string() : entries.back().message;
    }

    static std::vector<std::string> tapList(const InputBridge& bridge) {
        std::vector<std::string> taps;
        HAL::getProperty(bridge.deviceID(), {HALSelector::aggregateTapList}, taps);
        return taps;
    }

    DuckBus duckBus;
};

// --- Construction ------------------------------------------------------------------------------------

TEST_F(InputBridgeTest, BusesAreClampedAndMissingAssignmentsGoToTheLastBus) {
    const struct {
        int busCount;
        std::vector<int> assignment;
        const char* buses;
        std::size_t nodes;
    } cases[] = {
        {0, {1, 0}, "bus=[0, 0, 0]", 1},
        {1, {}, "bus=[0, 0, 0]", 1},
        {3, {5, -2}, "bus=[2, 0, 2]", 3},
        {2, {1, 0, 1, 1, 1}, "bus=[1, 0, 1]", 2},
    };
    for (const auto& c : cases) {
        InputBridge bridge({"mic"}, {"TAP-A", "TAP-B"}, c.assignment, c.busCount, {}, {}, std::nullopt, duckBus);
        EXPECT_THAT(bridge.debugState(), HasSubstr(c.buses)) << c.busCount;
        ASSERT_EQ(bridge.sourceNodes().size(), c.nodes);
        EXPECT_EQ(bridge.sourceNode(), bridge.sourceNodes().front());
        EXPECT_EQ(bridge.sourceNodes().back()->format(), AudioFormat::standard(48000, 2));
    }
}

TEST_F(InputBridgeTest, DebugTextsOfAFreshBridge) {
    addDevice(inputDevice("duo", 2));
    InputBridge plain({"mic", "duo", "gone"}, {"TAP-A"}, {0, 1}, 2, {}, {"duo"}, std::nullopt, duckBus);
    EXPECT_EQ(plain.debugState(),
              "w=0 r=[0, 0] calls=[0, 0] bus=[0, 1, 1, 1] cap=0 capBuf=-1 capFrames=-1 prime=2048 aec[aus]");
    EXPECT_EQ(plain.expectedLayout(), "geräte-buffers 1 · taps 1");
    EXPECT_EQ(plain.inputStreamLayout(), (std::vector<int>{1, 16}));  // the missing tap adds no stream
    EXPECT_EQ(tapList(plain), std::vector<std::string>{"TAP-A"});

    InputBridge echo({"mic"}, {"TAP-A"}, {0}, 1, {}, {}, InputBridge::EchoReference{0, "SPK-TAP"}, duckBus);
    EXPECT_TRUE(echo.isEchoActive());
    EXPECT_EQ(echo.echoDebugState(), "aec[zyklen=0 daempfung=0.0dB boxen=-200.0dBFS laufzeit=?]");
    EXPECT_EQ(tapList(echo), (std::vector<std::string>{"TAP-A", "SPK-TAP"}));

    // Echo only for a device source: a tap or an index out of range turns it off silently.
    for (int source : {-1, 1}) {
        InputBridge off({"mic"}, {"TAP-A"}, {0}, 1, {}, {}, InputBridge::EchoReference{source, "SPK-TAP"}, duckBus);
        EXPECT_FALSE(off.isEchoActive()) << source;
        EXPECT_EQ(off.echoDebugState(), "aec[aus]");
        EXPECT_EQ(tapList(off), std::vector<std::string>{"TAP-A"}) << source;
    }
}

TEST_F(InputBridgeTest, PrimingDepthComesFromTheTuningOrFourDeviceBuffers) {
    const struct {
        EngineTuning tuning;
        std::optional<std::uint32_t> clockBuffer;  // the clock's buffer, which the aggregate starts with
        std::int64_t prime;
    } cases[] = {
        {{0, 100}, {}, 512},  {{0, 20000}, {}, 8192}, {{256, 700}, {}, 700},
        {{256, 0}, {}, 1024}, {{1024, 0}, {}, 4096},  {{128, 0}, {}, 768},
        {{0, 0}, {}, 2048},   {{0, 0}, 0u, 2048},     {{0, 0}, 1024u, 4096},
    };
    const AudioObjectID clock = *hardware.deviceID(InputBridge::clockMasterUID);
    for (const auto& c : cases) {
        hardware.changeProperty(clock, {HALSelector::bufferFrameSize}, c.clockBuffer.value_or(512));
        auto bridge = micBridge(c.tuning);
        EXPECT_EQ(bridge->primeFrames(), c.prime) << c.tuning.ioBufferFrames << "/" << c.tuning.primeFrames;
    }
}

// --- Read side ---------------------------------------------------------------------------------------

TEST_F(InputBridgeTest, PrimesAtTheDepthAndThenReadsInStep) {
    auto bridge = micBridge({0, 1024});
    feed(*bridge, 1000);
    Stereo out = renderBus(*bridge, 0, 512);
    EXPECT_THAT(out.left, ::testing::Each(0.0f));
    EXPECT_THAT(out.right, ::testing::Each(0.0f));
    EXPECT_EQ(bridge->ringProgress(), (InputBridge::RingProgress{1000, 0}));

    feed(*bridge, 100);  // the writer passes the depth: start exactly 1024 behind it, fading in
    out = renderBus(*bridge, 0, 512);
    expectFrames(out.left, 0, 512, 1100 - 1024, "primed left", 64);
    expectFrames(out.right, 0, 512, 1100 - 1024, "primed right", 64);
    EXPECT_EQ(bridge->ringProgress(), (InputBridge::RingProgress{1100, 1100 - 1024 + 512}));

    feed(*bridge, 512);
    out = renderBus(*bridge, 0, 512);
    expectFrames(out.left, 0, 512, 1100 - 1024 + 512, "in step");
    EXPECT_THAT(bridge->debugState(), HasSubstr("r=[1100] calls=[3]"));
}

TEST_F(InputBridgeTest, SkipsAheadOnlyWhenTheBacklogExceedsPrimePlusTwoBuffers) {
    for (std::int64_t backlog : {2048, 2049}) {
        auto bridge = micBridge({0, 1024});
        feed(*bridge, 1024);
        renderBus(*bridge, 0, 512);  // primed at 0, read up to 512
        // In blocks of the render's size: a longer block is a cycle read in slices, no backlog.
        for (std::int64_t fed = 512; fed < backlog; fed += 512)
            feed(*bridge, std::min<std::int64_t>(512, backlog - fed));
        const std::int64_t w = bridge->ringProgress().written;
        const Stereo out = renderBus(*bridge, 0, 512);
        if (backlog > 2048)
            expectFrames(out.left, 0, 512, w - 1024, "jumped", 64);
        else
            expectFrames(out.left, 0, 512, 512, "kept");
    }
}

// The engine renders a device cycle in slices of at most 1024 frames, while the bridge captures the
// cycle in one block. At every quantum, whether the bridge starts at it or the device moves to it while
// it plays, the slices read on where the last one ended: no frame dropped, read twice or left zero. The
// reader lags by the priming depth at a cycle's last slice; the lags at the short quanta are as before.
TEST_F(InputBridgeTest, EveryCycleIsReadWholeInSlicesAtEveryQuantumWithTheLatencyOfThePriming) {
    constexpr std::int64_t kSlice = 1024;
    const struct {
        std::int64_t quantum;
        std::int64_t startedLag;  // behind the writer at a cycle's first slice, from the start at it
        std::int64_t movedLag;    // the same once moved to it from cycles of 256
    } cases[] = {
        {256, 1024, 1024}, {1024, 1024, 1792}, {2048, 2048, 2816}, {4096, 4096, 4864}, {8192, 8192, 8960},
    };
    for (const auto& c : cases)
        for (const bool moved : {false, true}) {
            SCOPED_TRACE(testing::Message() << (moved ? "moved to " : "started at ") << c.quantum);
            auto bridge = micBridge({0, 1024});
            std::vector<float> heard;
            std::int64_t lag = 0;
            const auto cycle = [&](std::int64_t quantum) {
                feed(*bridge, quantum);
                lag = bridge->ringProgress().written - bridge->ringProgress().readMax;
                for (std::int64_t done = 0; done < quantum; done += kSlice) {
                    const auto n = static_cast<std::uint32_t>(std::min(kSlice, quantum - done));
                    const Stereo out = renderBus(*bridge, 0, n);
                    heard.insert(heard.end(), out.left.begin(), out.left.end());
                }
            };
            for (int k = 0; k < (moved ? 8 : 0); ++k) cycle(256);
            for (int k = 0; k < 12; ++k) cycle(c.quantum);

            const auto first = std::find_if(heard.begin(), heard.end(), [](float x) { return x != 0.0f; });
            ASSERT_LT(first - heard.begin(), 1024) << "nothing heard after the priming";
            const auto past = first + 64;  // past the fade-in
            const auto broken =
                std::adjacent_find(past, heard.end(), [](float a, float b) { return b != a + 1; });
            EXPECT_TRUE(broken == heard.end())
                << "broken at sample " << (broken - heard.begin()) << " of " << heard.size()
                << ", after frame " << *broken;
            EXPECT_EQ(lag, moved ? c.movedLag : c.startedLag);
        }
}

TEST_F(InputBridgeTest, AnUnderrunFadesOutWhatArrivedAndTheNextAudioFadesIn) {
    auto bridge = micBridge({0, 512});
    feed(*bridge, 512);
    renderBus(*bridge, 0, 512);
    feed(*bridge, 100);
    Stereo out = renderBus(*bridge, 0, 512);
    expectFrames(out.left, 0, 100, 512, "short left", 0, 64);
    expectFrames(out.right, 0, 100, 512, "short right", 0, 64);
    EXPECT_TRUE(std::all_of(out.left.begin() + 100, out.left.end(), [](float x) { return x == 0.0f; }));
    EXPECT_TRUE(std::all_of(out.right.begin() + 100, out.right.end(), [](float x) { return x == 0.0f; }));

    feed(*bridge, 512);
    out = renderBus(*bridge, 0, 512);
    expectFrames(out.left, 0, 512, 612, "after the gap", 64);
}

TEST_F(InputBridgeTest, ThreeUnderrunsInARowRePrimeAndAFullReadBetweenResetsTheCount) {
    auto bridge = micBridge({0, 512});
    feed(*bridge, 512);
    renderBus(*bridge, 0, 512);
    for (int i = 0; i < 2; ++i) {
        feed(*bridge, 10);
        renderBus(*bridge, 0, 512);
    }
    feed(*bridge, 600);
    expectFrames(renderBus(*bridge, 0, 512).left, 0, 512, 532, "full read between", 64);

    for (int i = 0; i < 3; ++i) {
        feed(*bridge, 10);
        const Stereo out = renderBus(*bridge, 0, 512);
        EXPECT_NE(out.left[0], 0.0f) << "still primed at underrun " << i + 1;
    }
    const std::int64_t readBefore = bridge->ringProgress().readMax;
    feed(*bridge, 500);  // below the depth again: silence, nothing read
    EXPECT_THAT(renderBus(*bridge, 0, 512).left, ::testing::Each(0.0f));
    EXPECT_EQ(bridge->ringProgress().readMax, readBefore);

    feed(*bridge, 12);
    const std::int64_t w = bridge->ringProgress().written;
    expectFrames(renderBus(*bridge, 0, 512).left, 0, 512, w - 512, "primed again", 64);
}

TEST_F(InputBridgeTest, AOneBufferOutputGetsTheLeftChannelAndTheReaderStillAdvances) {
    auto bridge = micBridge({0, 512});
    for (int block = 0; block < 4; ++block) feed(*bridge, 256);
    std::vector<float> left(256, -7.0f);
    AudioBuffer buffer{1, 256 * 4, left.data()};
    AudioBufferList list{1, &buffer};
    bool silence = false;
    const AudioTimeStamp time{};
    EXPECT_EQ(bridge->sourceNode()->renderBlock()(&silence, &time, 256, &list), 0);
    expectFrames(left, 0, 256, 512, "left only", 64);
    EXPECT_EQ(bridge->ringProgress().readMax, 768);

    AudioBufferList empty{0, nullptr};
    EXPECT_EQ(bridge->sourceNode()->renderBlock()(&silence, &time, 256, &empty), 0);
    EXPECT_EQ(bridge->ringProgress().readMax, 1024);
}

// The rings hold the deepest priming, two of the engine's largest renders and two of the largest blocks
// the hardware delivers, so the backlog rule (prime + 2n) holds unchanged at those sizes; only a block
// beyond the hardware's largest makes the reader keep closer, clear of the slots being overwritten.
TEST_F(InputBridgeTest, TheBacklogRuleHoldsAtTheLargestSizesAndTheReaderStaysClearBeyondThem) {
    constexpr auto n = static_cast<std::uint32_t>(InputBridge::maximumRenderFrames);
    for (std::int64_t extra : {0, 1}) {
        auto bridge = micBridge({0, 8192});
        feed(*bridge, InputBridge::maximumCaptureFrames);
        renderBus(*bridge, 0, n);  // primed 8192 behind, read up to 4096
        feed(*bridge, InputBridge::maximumCaptureFrames);
        feed(*bridge, 4096);  // a backlog of prime + 2n, and one frame more in a block of its own
        if (extra > 0) feed(*bridge, extra);
        const std::int64_t w = bridge->ringProgress().written;
        const Stereo out = renderBus(*bridge, 0, n);
        if (extra == 0)
            expectFrames(out.left, 0, n, 4096, "kept");
        else
            expectFrames(out.left, 0, n, w - 8192, "jumped", 64);
    }

    auto bridge = micBridge({0, 8192});
    feed(*bridge, 14000);
    const std::int64_t closer = InputBridge::ringFrames - 2 * 14000;
    expectFrames(renderBus(*bridge, 0, n).left, 0, n, 14000 - closer, "held closer", 64);
}

// --- Start, stop, tap swap ---------------------------------------------------------------------------

TEST_F(InputBridgeTest, StartSwitchesOffTheClockInputAndStopEndsTheCallbacks) {
    const AudioObjectID player = startPlayingProgram(40, SimulatedSignal::sine(1000, 0.3f));
    const auto tap = ProcessTap::make(player);
    InputBridge bridge({"mic"}, {tap->tapUID()}, {0}, 1, {}, {}, std::nullopt, duckBus);
    bridge.start();
    EXPECT_EQ(lastLog("engine"), "Uhr-Eingang abgemeldet (Stream 1 von 3): Status 0");
    VirtualTime::advance(100ms);
    EXPECT_GE(bridge.captureCallCount(), 9);
    EXPECT_THAT(bridge.debugState(), HasSubstr("capBuf=3 capFrames=512"));
    // The switched-off clock stream does not shift the tap: its level is the program's.
    EXPECT_NEAR(bridge.sourceLevels()[2], 0.3 / std::sqrt(2.0), 0.01);

    bridge.stop();
    const auto calls = bridge.captureCallCount();
    VirtualTime::advance(100ms);
    EXPECT_EQ(bridge.captureCallCount(), calls);
    bridge.stop();  // harmless twice
}

TEST_F(InputBridgeTest, TheClockStreamStaysOnWhereItCannotBeFoundOrIsASource) {
    {
        InputBridge bridge({"mic", std::string(InputBridge::clockMasterUID)}, {}, {0}, 1, {}, {},
                           std::nullopt, duckBus);
        const auto before = FWLog::recent(1, "engine");
        bridge.start();
        EXPECT_EQ(FWLog::recent(1, "engine"), before) << "the clock is a source: nothing to switch off";
    }
    hardware.removeDriver();
    {
        const auto tap = ProcessTap::make(startPlayingProgram(40, SimulatedSignal::sine(1000, 0.3f)));
        InputBridge bridge({"mic"}, {tap->tapUID()}, {0}, 1, {}, {}, std::nullopt, duckBus);
        const auto before = FWLog::recent(1, "engine");
        bridge.start();
        EXPECT_EQ(FWLog::recent(1, "engine"), before) << "no clock device brings no clock stream: nothing to warn of";
    }
    InputBridge bridge({"mic"}, {"TAP-A"}, {0}, 1, {}, {}, std::nullopt, duckBus);
    bridge.start();
    EXPECT_EQ(lastLog("engine"), "Uhr-Eingang nicht abgemeldet — Streams 1, Index 1, Taps 1");
}

TEST_F(InputBridgeTest, StartFailuresThrowTheirTextsAndLeaveTheBridgeStartable) {
    InputBridge bridge({"mic"}, {}, {0}, 1, {}, {}, std::nullopt, duckBus);
    const struct {
        OSStatus creation;
        std::optional<OSStatus> start;
        const char* text;
    } cases[] = {
        {HALStatus::paramError, {}, "Eingangs-Callback ließ sich nicht anlegen (Status -50)"},
        {0, {}, "Eingangs-Callback ließ sich nicht anlegen (Status 0)"},
        {1, HALStatus::unspecified, "Eingangs-Callback startete nicht (Status 2003329396)"},
    };
    for (const auto& c : cases) {
        if (c.creation != 1) hardware.failNextIOProcCreation(c.creation);
        if (c.start) hardware.failNextDeviceStart(*c.start);
        try {
            bridge.start();
            ADD_FAILURE() << "started: " << c.text;
        } catch (const PatchEngineError& error) {
            EXPECT_EQ(error, PatchEngineError::engineStartFailed(c.text));
        }
    }
    bridge.start();
    VirtualTime::advance(50ms);
    EXPECT_GT(bridge.captureCallCount(), 0);
}

TEST_F(InputBridgeTest, TapSwapWhileRunningKeepsTheCountAndTheEchoTapLast) {
    addDevice(outputDevice("spk"));
    const auto loudspeaker = ProcessTap::makeDeviceOutput("spk", 0);
    const auto loud = ProcessTap::make(startPlayingProgram(41, SimulatedSignal::sine(1000, 0.4f)));
    const auto quiet = ProcessTap::make(startPlayingProgram(42, SimulatedSignal::sine(1000, 0.1f)));
    InputBridge bridge({"mic"}, {loud->tapUID()}, {0}, 1, {}, {},
                       InputBridge::EchoReference{0, loudspeaker->tapUID()}, duckBus);
    bridge.start();
    EXPECT_EQ(lastLog("engine"), "Uhr-Eingang abgemeldet (Stream 1 von 4): Status 0");
    VirtualTime::advance(50ms);
    EXPECT_NEAR(bridge.sourceLevels()[2], 0.4 / std::sqrt(2.0), 0.01);

    EXPECT_FALSE(bridge.replaceTaps({quiet->tapUID(), loud->tapUID()}));
    EXPECT_EQ(lastLog("taps"), "Tap-Tausch abgelehnt — Anzahl 2 ≠ Slots 1");
    EXPECT_EQ(tapList(bridge), (std::vector<std::string>{loud->tapUID(), loudspeaker->tapUID()}));

    EXPECT_TRUE(bridge.replaceTaps({quiet->tapUID()}));
    EXPECT_EQ(lastLog("taps"), "Tap-Tausch am laufenden Aggregate: 1 Taps in 0 ms");
    EXPECT_EQ(tapList(bridge), (std::vector<std::string>{quiet->tapUID(), loudspeaker->tapUID()}));
    VirtualTime::advance(50ms);
    EXPECT_NEAR(bridge.sourceLevels()[2], 0.1 / std::sqrt(2.0), 0.01);

    PropertyFault refused;
    refused.writeStatus = HALStatus::illegalOperation;
    hardware.injectFault(bridge.deviceID(), {HALSelector::aggregateTapList}, refused);
    EXPECT_FALSE(bridge.replaceTaps({loud->tapUID()}));
    EXPECT_EQ(lastLog("taps"), "Tap-Tausch fehlgeschlagen (Status 1852797029) — Rückfall auf Neuaufbau");
}

// --- End to end --------------------------------------------------------------------------------------

// Two microphones and a program tap on the bridge's aggregate, clocked by the driver: mic1 on bus 0
// (gain 2, ducked to half by a duck-bus slot), mic2 and the program on bus 1 (the program ducked to
// half while mic2 speaks). The engine's render thread is played by rendering 512 frames per bus after
// every capture cycle.
TEST_F(InputBridgeTest, SourcesComeOutOfTheirBusesAtThePrimeLatencyWithGainsAndDucking) {
    addDevice(inputDevice("mic2", 2));
    const std::int64_t onset = 48000;  // mic1 stays silent until then, so its first sound can be timed
    hardware.setInputSignal(
        "mic", SimulatedSignal::function([onset](std::uint32_t, std::int64_t frame, double rate) {
            if (frame < onset) return 0.0f;
            return 0.2f *
                   static_cast<float>(std::cos(2 * M_PI * 1000 * static_cast<double>(frame - onset) / rate));
        }));
    hardware.setInputSignal("mic2", SimulatedSignal::sine(500, 0.1f));
    const auto tap = ProcessTap::make(startPlayingProgram(43, SimulatedSignal::sine(1500, 0.3f)));

    InputBridge bridge({"mic", "mic2"}, {tap->tapUID()}, {0, 1, 1}, 2, {}, {}, std::nullopt, duckBus);
    bridge.setGains({2, 2});
    bridge.setDucks({{-1, 0.05f, 1.0f, 1ull << 7}, {}, {1, 0.05f, 0.5f, 0}});
    duckBus.set(7, 0.5f);
    bridge.start();
    const std::int64_t startFrame = hardware.currentFrame(InputBridge::clockMasterUID);

    std::vector<float> bus0, bus1;
    std::optional<std::int64_t> firstSound;  // device frame at which mic1's sound leaves bus 0
    std::int64_t rendered = 0;
    while (rendered < 2 * 48000) {
        VirtualTime::advance(1ms);
        const std::int64_t w = bridge.ringProgress().written;
        if (w < rendered + 512) continue;
        rendered += 512;
        const Stereo b0 = renderBus(bridge, 0, 512), b1 = renderBus(bridge, 1, 512);
        for (std::size_t i = 0; i < 512 && !firstSound; ++i)
            if (b0.left[i] != 0.0f) firstSound = startFrame + w + static_cast<std::int64_t>(i);
        bus0.insert(bus0.end(), b0.left.begin(), b0.left.end());
        bus1.insert(bus1.end(), b1.left.begin(), b1.left.end());
    }

    ASSERT_EQ(bridge.primeFrames(), 2048);
    ASSERT_TRUE(firstSound);
    EXPECT_EQ(*firstSound - onset, 2048) << "latency from the microphone to the source node";
    EXPECT_EQ(bridge.ringProgress().written - bridge.ringProgress().readMax, 2048 - 512);

    // Levels over the last 9600 frames (whole periods of every tone).
    const std::vector<float> last0(bus0.end() - 9600, bus0.end()), last1(bus1.end() - 9600, bus1.end());
    EXPECT_NEAR(test::rms(last0), 0.2 * 2 * 0.5 / std::sqrt(2.0), 0.002);
    EXPECT_NEAR(test::rms(last1), std::sqrt((0.1 * 0.1 + 0.15 * 0.15) / 2), 0.002);
    // Meters show every source before its gain and ducking.
    const auto levels = bridge.sourceLevels();
    ASSERT_EQ(levels.size(), 6u);
    EXPECT_NEAR(levels[0], 0.2 / std::sqrt(2.0), 0.005);
    EXPECT_NEAR(levels[2], 0.1 / std::sqrt(2.0), 0.005);
    EXPECT_NEAR(levels[4], 0.3 / std::sqrt(2.0), 0.005);
}

// The microphone hears the loudspeaker 20 ms late; the bridge takes the loudspeaker's output through a
// device tap as the reference and cleans the microphone before it reaches its bus.
TEST_F(InputBridgeTest, EchoOfTheLoudspeakerIsRemovedFromThePairedMicrophone) {
    addDevice(outputDevice("spk"));
    hardware.setDefaultOutputDevice("spk");
    const SimulatedSignal farEnd = SimulatedSignal::noise(0.3f, 11);
    startPlayingProgram(44, farEnd);
    hardware.setInputSignal("mic", SimulatedSignal::function([farEnd](std::uint32_t, std::int64_t frame, double rate) {
                                float left = 0, right = 0;
                                farEnd.mixInto(0, frame - 960, 1, rate, &left);
                                farEnd.mixInto(1, frame - 960, 1, rate, &right);
                                return 0.4f * left + 0.2f * right;
                            }));
    const auto loudspeaker = ProcessTap::makeDeviceOutput("spk", 0);

    InputBridge bridge({"mic"}, {}, {0}, 1, {}, {}, InputBridge::EchoReference{0, loudspeaker->tapUID()}, duckBus);
    ASSERT_TRUE(bridge.isEchoActive());
    bridge.start();
    std::vector<float> out;
    std::int64_t rendered = 0;
    while (rendered < 6 * 48000) {
        VirtualTime::advance(1ms);
        if (bridge.ringProgress().written < rendered + 512) continue;
        rendered += 512;
        const Stereo block = renderBus(bridge, 0, 512);
        out.insert(out.end(), block.left.begin(), block.left.end());
    }
    const double echo = std::sqrt((0.4 * 0.4 + 0.2 * 0.2) * 0.3 * 0.3 / 3);  // uniform noise in ±0.3
    const std::vector<float> lastSecond(out.end() - 48000, out.end());
    const double reductionDb = 20 * std::log10(echo / test::rms(lastSecond));
    EXPECT_GT(reductionDb, 10.0);
    EXPECT_THAT(bridge.echoDebugState(), ::testing::MatchesRegex("aec\\[zyklen=[0-9]+ daempfung=[0-9.]+dB "
                                                                 "boxen=-[0-9.]+dBFS laufzeit=2[0-9]ms\\]"));
    RecordProperty("echoReductionDb", std::to_string(reductionDb));
}

// --- Lifetime and threads ----------------------------------------------------------------------------

TEST_F(InputBridgeTest, ASourceNodeKeptBeyondItsBridgeRendersSilence) {
    std::shared_ptr<AudioSourceNode> node;
    {
        auto bridge = micBridge({0, 512});
        bridge->start();
        VirtualTime::advance(100ms);
        node = bridge->sourceNode();
        // Destroyed while running: the destructor stops the procedure before anything goes.
    }
    VirtualTime::advance(100ms);
    std::vector<float> left(512, -7.0f), right(512, -7.0f);
    AudioBuffer buffers[2] = {{1, 512 * 4, left.data()}, {1, 512 * 4, right.data()}};
    AudioBufferList list{2, buffers};
    bool silence = false;
    const AudioTimeStamp time{};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(node->renderBlock()(&silence, &time, 512, &list), 0);
    EXPECT_THAT(left, ::testing::Each(0.0f));
    EXPECT_THAT(right, ::testing::Each(0.0f));
}

}  // namespace
}  // namespace fw
