// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "FerrowaveCore/HardwareDSP/MV7StateMachine.hpp"
#include "FerrowaveCore/HardwareDSP/ShureMV7Codec.hpp"

namespace fw {
namespace {

using namespace std::literals;
using testing::ElementsAre;
using Phase = MV7StateMachine::Phase::Case;

// Builds a report as the device sends it, with zeros after the text. The text must not be longer
// than size, because the copy does not check.
std::vector<std::uint8_t> bytes(std::string_view text, std::size_t size = 64) {
    std::vector<std::uint8_t> report(size, 0);
    std::copy(text.begin(), text.end(), report.begin());
    return report;
}

// Compared as a whole, so the order in which the queries are sent is part of the expectation.
const std::vector<std::string> allQueries = {"inputGain",   "micMute",     "volume",      "audioMute",  "dspMode",
                                             "getBlock 22", "getBlock 19", "getBlock 1F", "getBlock 31"};

// A machine that has answered the handshake and waits for the nine replies.
MV7StateMachine fetching() {
    // begin and the two replies must come in this order, since a handshake line counts only in its
    // own phase.
    MV7StateMachine machine;
    machine.begin();
    machine.handle("su=adm");
    machine.handle("dspBooted");
    return machine;
}

MV7StateMachine ready() {
    // Starts from a known mirror: gain 12.5, mix in the middle, light compressor, limiter off,
    // presence on and manual mode. Later tests rely on these values.
    MV7StateMachine machine = fetching();
    for (const char* line : {"inputGain=12.50dB", "micMute=off", "volume=-6.00dB", "audioMute=off", "dspMode=1",
                             "block 22 001023DC002023D6", "block 19 00000001", "block 1F 00000000",
                             "block 31 00000002"})
        machine.handle(line);
    return machine;
}

TEST(ShureMV7Codec, FramesCommandsAndSplitsReportsIntoLines) {
    const auto report = ShureMV7Codec::report("su adm");
    ASSERT_EQ(report.size(), 64u);
    EXPECT_EQ(std::string(report.begin(), report.begin() + 6), "su adm");
    EXPECT_TRUE(std::all_of(report.begin() + 6, report.end(), [](auto b) { return b == 0; }));
    // A command longer than a report is cut at 64 bytes, not spread over a second one.
    EXPECT_EQ(ShureMV7Codec::report(std::string(70, 'x')), std::vector<std::uint8_t>(64, 'x'));

    EXPECT_THAT(ShureMV7Codec::lines(bytes("inputGain=12.50dB\nmicMute=off\n")),
                ElementsAre("inputGain=12.50dB", "micMute=off"));
    EXPECT_THAT(ShureMV7Codec::lines(bytes("inputGain=12.50dB\r\n\r\n  micMute=off \r\n")),
                ElementsAre("inputGain=12.50dB", "micMute=off"));
    EXPECT_THAT(ShureMV7Codec::lines(bytes("a\nb", 3)), ElementsAre("a", "b"));  // no zero byte at all
    // The text ends at the first zero byte, so what follows is not read as a line. The sv suffix
    // is needed because a plain literal would already end at that zero.
    EXPECT_THAT(ShureMV7Codec::lines(bytes("dspBooted\0garbage"sv)), ElementsAre("dspBooted"));
    EXPECT_TRUE(ShureMV7Codec::lines(bytes("\0su=adm"sv)).empty());
    auto highByte = bytes("su=adm\n");
    // One byte outside ASCII discards the line, although the rest of it is well formed.
    highByte[2] = 0xC3;
    EXPECT_TRUE(ShureMV7Codec::lines(highByte).empty());
}

TEST(MV7StateMachine, HandshakeLinesCountOnlyInTheirPhase) {
    MV7StateMachine machine;
    EXPECT_TRUE(machine.handle("su=adm").commands.empty());  // idle ignores everything
    EXPECT_THAT(machine.begin().commands, ElementsAre("su adm"));
    EXPECT_TRUE(machine.handle("dspBooted").commands.empty());
    EXPECT_EQ(machine.phase.value, Phase::authenticating);
    EXPECT_THAT(machine.handle("su=adm").commands, ElementsAre("bootDSP C"));
    // A repeated reply must not boot the DSP twice.
    EXPECT_TRUE(machine.handle("su=adm").commands.empty());
    EXPECT_EQ(machine.phase.value, Phase::booting);
    const auto fetch = machine.handle("dspBooted");
    EXPECT_EQ(fetch.commands, allQueries);
    EXPECT_TRUE(fetch.startedFetch);
    EXPECT_EQ(machine.phase.value, Phase::fetching);

    // After a failure, replies are ignored until begin starts over with the handshake and an empty
    // state.
    machine.phase = MV7StateMachine::Phase::failed("x");
    EXPECT_TRUE(machine.handle("inputGain=3dB").changedParameters.empty());
    EXPECT_THAT(machine.begin().commands, ElementsAre("su adm"));
    EXPECT_EQ(machine.state, MV7State{});
}

TEST(MV7StateMachine, TheFetchEndsWithTheLastAcceptedReplyInAnyOrder) {
    MV7StateMachine machine = fetching();
    const std::vector<std::string> replies = {"block 31 00000003", "dspMode=2",     "block 1f 00000001",
                                              "volume=-8.00dB",    "micMute=on",    "block 22 000020C5004026E7",
                                              "audioMute=on",      "block 19 00000003"};
    // Eight of the nine replies, each accepted for one parameter. The state must not be ready
    // while the gain is outstanding.
    for (const auto& line : replies) {
        EXPECT_EQ(machine.handle(line).changedParameters.size(), 1u) << line;
        EXPECT_FALSE(machine.state.ready);
    }
    // A rejected reply does not count as an answer, so its query remains the only one pending and
    // can be sent again.
    EXPECT_TRUE(machine.handle("inputGain=40dB").changedParameters.empty());  // out of range: still pending
    EXPECT_THAT(machine.pendingQueryCommands(), ElementsAre("inputGain"));
    EXPECT_EQ(machine.handle("inputGain=12.50dB").changedParameters, std::set{MV7Parameter::inputGain});
    EXPECT_EQ(machine.phase.value, Phase::ready);

    // Block 22 carries two hexadecimal words, playback then microphone: 000020C5 is 8389 and
    // 004026E7 is 4204263. In block 31, bit 0 is the high-pass filter and bit 1 presence, so 3
    // sets both.
    const MV7State expected{.ready = true,
                            .inputGainDB = 12.5,
                            .inputMuted = true,
                            .monitorVolumeDB = -8,
                            .monitorMuted = true,
                            .monitorMixPC = 8389,
                            .monitorMixMic = 4204263,
                            .compressor = 3,
                            .limiter = true,
                            .highPass = true,
                            .presence = true,
                            .manualMode = false};
    EXPECT_EQ(machine.state, expected);
    // Playback at its lowest word and the microphone at its highest is a share of 0.
    EXPECT_DOUBLE_EQ(machine.state.monitorMixFraction(), 0);
}

// The device has no error replies: a line that does not fit changes nothing.
TEST(MV7StateMachine, RepliesOutsideTheirRangeOrFormAreIgnored) {
    const char* ignored[] = {
        "inputGain=36.5dB", "inputGain=-1dB", "inputGain=abcdB", "inputGain=nan", "inputGain=",
        "volume=0.5dB",     "volume=-25dB",   "micMute=ON",      "micMute= on",   "dspMode=3",
        "InputGain=3dB",    "nonsense",       "block 22 000020C5",               // one word only
        "block 22 00000000004026E7",                                             // playback word too low
        "block 22 000020C5004026E8",                                             // microphone word too high
        "block 19 0000000A", "block 19 -0000001", "block 1F 00000002", "block 31 00000004",
        "block 31 0000003",  "block 42 00000001", "block 19 Not valid",          "block 19",
        "block 19 ",
    };
    for (const char* line : ignored) {
        // A fresh machine for each line, so a line wrongly accepted cannot hide behind an earlier
        // one.
        MV7StateMachine machine = fetching();
        const auto before = machine.state;
        const auto transition = machine.handle(line);
        EXPECT_TRUE(transition.changedParameters.empty()) << line;
        EXPECT_TRUE(transition.commands.empty()) << line;
        EXPECT_EQ(machine.state, before) << line;
        // All nine queries are still open, so an unusable reply does not let the fetch finish
        // early.
        EXPECT_EQ(machine.pendingQueries.size(), 9u) << line;
    }
    MV7StateMachine machine = fetching();
    // Hexadecimal digits are accepted in either case, and a leading plus sign is allowed in
    // numbers.
    EXPECT_FALSE(machine.handle("block   1f 00000001").changedParameters.empty());  // spaces before the id
    EXPECT_FALSE(machine.handle("inputGain=+3.5dB").changedParameters.empty());
    EXPECT_DOUBLE_EQ(machine.state.inputGainDB, 3.5);
}

TEST(MV7StateMachine, AnotherLevellingModeWhileReadyReadsEverythingAgain) {
    MV7StateMachine machine = ready();
    ASSERT_TRUE(machine.state.manualMode);
    // Hearing the current mode again reports the parameter but does not start a fetch; otherwise
    // each confirmation of a write would cause one.
    const auto same = machine.handle("dspMode=1");
    EXPECT_EQ(same.changedParameters, std::set{MV7Parameter::autoLevel});
    EXPECT_FALSE(same.startedFetch);
    EXPECT_EQ(machine.phase.value, Phase::ready);

    // Manual to automatic is a real change, so the mode is taken over and all nine queries go out
    // again.
    const auto other = machine.handle("dspMode=2");
    EXPECT_FALSE(machine.state.manualMode);
    EXPECT_TRUE(other.startedFetch);
    EXPECT_EQ(other.commands, allQueries);
    EXPECT_EQ(other.changedParameters, std::set{MV7Parameter::autoLevel});
    EXPECT_EQ(machine.phase.value, Phase::fetching);
    EXPECT_FALSE(machine.state.ready);
    EXPECT_EQ(machine.state.inputGainDB, 12.5);  // the mirror keeps its values while it fetches
}

TEST(MV7StateMachine, WritesFormTheirCommandsAndPendingValues) {
    using W = MV7StateMachine::Write;
    // Each write pairs the value to show as pending with the command to send, after limiting and
    // rounding. A gain of 12.3 is 24.6 half-steps, rounded to 25, so 12.5. NaN falls to the lower
    // end. The mix moves both words in a line: playback from 8389 to 2107123, so 0.5 gives
    // 1057756, which is 001023DC, while the microphone word falls.
    const struct {
        W write;
        W expected;
    } cases[] = {
        {MV7StateMachine::setInputGain(12.3), {12.5, "inputGain 12.50"}},
        {MV7StateMachine::setInputGain(12.2), {12.0, "inputGain 12.00"}},
        {MV7StateMachine::setInputGain(12.25), {12.5, "inputGain 12.50"}},  // halves away from zero
        {MV7StateMachine::setInputGain(-3), {0.0, "inputGain 0.00"}},
        {MV7StateMachine::setInputGain(-0.1), {0.0, "inputGain 0.00"}},
        {MV7StateMachine::setInputGain(99), {36.0, "inputGain 36.00"}},
        {MV7StateMachine::setInputGain(NAN), {0.0, "inputGain 0.00"}},
        {MV7StateMachine::setMonitorVolume(-7.5), {-8.0, "volume -8.00"}},
        {MV7StateMachine::setMonitorVolume(-30), {-24.0, "volume -24.00"}},
        {MV7StateMachine::setMonitorVolume(-0.2), {0.0, "volume 0.00"}},  // never "-0.00"
        {MV7StateMachine::setMonitorVolume(3), {0.0, "volume 0.00"}},
        {MV7StateMachine::setMonitorVolume(NAN), {-24.0, "volume -24.00"}},
        {MV7StateMachine::setMonitorMix(0), {0.0, "setBlock 22 000020C5004026E7"}},
        {MV7StateMachine::setMonitorMix(0.5), {0.5, "setBlock 22 001023DC002023D6"}},
        {MV7StateMachine::setMonitorMix(1), {1.0, "setBlock 22 002026F3000020C5"}},
        {MV7StateMachine::setMonitorMix(1.5), MV7StateMachine::setMonitorMix(1)},
        {MV7StateMachine::setMonitorMix(NAN), MV7StateMachine::setMonitorMix(0)},
        {MV7StateMachine::setCompressor(2), {std::string("medium"), "setBlock 19 00000002"}},
        {MV7StateMachine::setCompressor(7), MV7StateMachine::setCompressor(3)},
        {MV7StateMachine::setCompressor(-1), {std::string("off"), "setBlock 19 00000000"}},
        {MV7StateMachine::setEQ(true, true), {std::string("highPassAndPresence"), "setBlock 31 00000003"}},
        {MV7StateMachine::setEQ(false, true), {std::string("presence"), "setBlock 31 00000002"}},
        {MV7StateMachine::setLimiter(true), {true, "setBlock 1F 00000001"}},
        {MV7StateMachine::setAutoLevel(true), {true, "dspMode 2"}},
        {MV7StateMachine::setAutoLevel(false), {false, "dspMode 1"}},
        {MV7StateMachine::setInputMuted(true), {true, "micMute on"}},
        {MV7StateMachine::setMonitorMuted(false), {false, "audioMute off"}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.write, c.expected) << c.expected.command;

    // What a mix write sends reads back as the share it was written with.
    for (const double x : {0.0, 0.25, 0.5, 0.33, 1.0}) {
        MV7StateMachine machine = ready();
        // Cutting 12 characters removes "setBlock 22 ", leaving the two words to go into a reply.
        machine.handle("block 22 " + MV7StateMachine::setMonitorMix(x).command.substr(12));
        // The words are whole numbers over a span of about 2.1 million, so one step is roughly
        // 5e-7 of the share and the tolerance leaves room for rounding.
        EXPECT_NEAR(machine.state.monitorMixFraction(), x, 1e-6);
    }
}

}  // namespace
}  // namespace fw
