// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include "FerrowaveCore/HardwareDSP/MV7ControllerFixture.hpp"

namespace fw::test {
namespace {

using testing::ElementsAre;

// Follows parameter writes from the setter to the device's confirmation, again with a fake
// transport and virtual time. A set value is pending and shown at once, leaves 20 ms later at the
// earliest, and stays pending until a reply confirms it or a read-back settles the matter. Each
// parameter has one write in flight at a time, with the newest later value waiting behind it,
// while different parameters share only the pacing. The tests make replies slow, wrong or absent
// to hold a write at a chosen stage, then compare the commands, their send times and the pending
// and error fields.
TEST_F(MV7ControllerTest, ASliderDragSendsTheFirstValueAndThenOnlyTheNewest) {
    connectAndSync();
    transport->replyDelay = 200ms;
    const MonoTime start = Clock::now();
    controller->setInputGain(20);
    EXPECT_EQ(controller->state().inputGainDB, 20);  // shown at once
    EXPECT_EQ(parameter(MV7Parameter::inputGain)->pending, DSPValue(20.0));
    EXPECT_EQ(notifications, 1);
    VirtualTime::advance(30ms);
    // The first value left at 20 ms and its reply is due at 220 ms. 21 and 22 are set at 30 and 40
    // ms, so both wait behind it, and 22 replaces 21 before that could be sent.
    controller->setInputGain(21);
    VirtualTime::advance(10ms);
    controller->setInputGain(22);
    EXPECT_EQ(controller->state().inputGainDB, 22);

    VirtualTime::advance(1s);
    EXPECT_THAT(transport->sent, ElementsAre("inputGain 20.00", "inputGain 22.00"));
    // The newest goes out 20 ms after the first is confirmed.
    EXPECT_THAT(sendTimes(start), ElementsAre(0.02, 0.24));
    EXPECT_EQ(parameter(MV7Parameter::inputGain)->pending, std::nullopt);
    EXPECT_EQ(controller->state().inputGainDB, 22);
    EXPECT_EQ(microphone.inputGain, 22);

    // Values set before the first send collapse into one.
    transport->takeSent();
    controller->setMonitorVolume(-10);
    VirtualTime::advance(5ms);
    controller->setMonitorVolume(-11);
    // The volume is sent in whole decibels, so -12.4 goes out as -12.00.
    controller->setMonitorVolume(-12.4);
    VirtualTime::advance(1s);
    EXPECT_THAT(transport->sent, ElementsAre("volume -12.00"));
}

TEST_F(MV7ControllerTest, WritesOfDifferentParametersArePacedAndFlyTogether) {
    connectAndSync();
    // Replies take longer than the pacing: the fourth write leaves at 80 ms, before the first
    // reply at 120 ms. Writes to different parameters therefore do not wait for each other.
    transport->replyDelay = 100ms;
    const MonoTime start = Clock::now();
    controller->setLimiter(true);
    controller->setCompressor(3);
    controller->setEQ(true, false);
    // Block 22 carries two words of eight hex digits, the PC level first and then the
    // microphone's. A mix of 0.25 gives 0x082250 and 0x30255E, against 0x1023DC and 0x2023D6 for
    // 0.5, so a smaller fraction favours the microphone.
    controller->setMonitorMix(0.25);
    // Pending values are laid over the mirrored state at once.
    const MV7State shown = controller->state();
    EXPECT_TRUE(shown.limiter);
    EXPECT_EQ(shown.compressor, 3);
    EXPECT_TRUE(shown.highPass);
    EXPECT_FALSE(shown.presence);
    EXPECT_NEAR(shown.monitorMixFraction(), 0.25, 1e-6);
    VirtualTime::advance(1s);
    EXPECT_THAT(transport->sent, ElementsAre("setBlock 1F 00000001", "setBlock 19 00000003", "setBlock 31 00000001",
                                             "setBlock 22 000822500030255E"));
    EXPECT_THAT(sendTimes(start), ElementsAre(0.02, 0.04, 0.06, 0.08));
    EXPECT_TRUE(controller->state().limiter);
    EXPECT_EQ(controller->state().compressor, 3);
    // The confirmed mirror must equal the earlier overlay in every field, or the shown values
    // would jump when the replies arrive.
    EXPECT_EQ(controller->state(), shown);
    for (const auto& [id, state] : controller->parameterStates()) EXPECT_EQ(state.pending, std::nullopt) << id.rawValue;
}

// Without a confirming reply: a read-back after one second, then a verdict.
TEST_F(MV7ControllerTest, AnUnconfirmedWriteIsReadBackThenFails) {
    // The write leaves at 0.02 s and is read back at 1.02 s. A silent device gets one more second,
    // until 2.02 s, while an answer with the old value comes 5 ms after the question and fails the
    // write at 1.025 s.
    const struct {
        const char* name;
        bool silent;
        double failsAfter;
        const char* error;
    } cases[] = {
        {"no answer at all", true, 2.02, "Keine Bestätigung vom MV7"},
        {"the old value read back", false, 1.025, "MV7 hat einen abweichenden Wert bestätigt"},
    };
    for (const auto& c : cases) {
        auto transport = std::make_shared<FakeMV7Transport>();
        auto controller = std::make_shared<ShureMV7Controller>(transport, 5s, 1s);
        controller->connect();
        VirtualTime::advance(1s);
        // Set only after the sync, because a silent microphone would never get through the
        // handshake.
        transport->microphone->ignoresWrites = true;
        transport->microphone->silent = c.silent;
        transport->takeSent();
        LogCapture log;

        const MonoTime start = Clock::now();
        controller->setInputGain(30);
        // Stops 2 ms before the expected verdict. The 4 ms further down then end 2 ms after it,
        // which pins the moment from both sides.
        VirtualTime::advance(fromSeconds(c.failsAfter - 0.002));
        // A function and not a value, so that each check reads the parameter as it is at that
        // time.
        const auto state = [&] { return controller->parameterStates().at(MV7Parameter::inputGain); };
        EXPECT_EQ(state().pending, DSPValue(30.0)) << c.name;
        EXPECT_THAT(transport->sent, ElementsAre("inputGain 30.00", "inputGain")) << c.name;
        EXPECT_THAT(sendTimes(*transport, start), ElementsAre(0.02, 1.02)) << c.name;

        VirtualTime::advance(4ms);
        EXPECT_EQ(state().pending, std::nullopt) << c.name;
        EXPECT_EQ(state().lastError, c.error) << c.name;
        EXPECT_EQ(controller->state().inputGainDB, 12.5) << c.name;  // the mirrored value again
        EXPECT_THAT(log.lines(FWLog::Category::hw),
                    testing::Contains("warn MV7 Write-Readback · parameter=standard.inputGain"));

        // Reported afresh while no write is under way, the parameter's error is gone.
        transport->microphone->silent = false;
        transport->report({"inputGain=12.50dB"});
        VirtualTime::advance(10ms);
        EXPECT_EQ(state().lastError, std::nullopt) << c.name;
    }
}

TEST_F(MV7ControllerTest, ARepliedOldValueKeepsTheWriteWaitingAndANewerWriteKeepsItsPendingValue) {
    connectAndSync();
    transport->replyDelay = 300ms;
    controller->setInputGain(20);
    VirtualTime::advance(30ms);
    // Before any read-back the old value proves nothing, since it may have been on its way
    // already. The same value in answer to a read-back would fail the write.
    transport->report({"inputGain=12.50dB"});  // the device's value from before the write
    controller->setInputGain(25);
    VirtualTime::advance(50ms);
    EXPECT_EQ(parameter(MV7Parameter::inputGain)->pending, DSPValue(25.0));
    EXPECT_EQ(parameter(MV7Parameter::inputGain)->lastError, std::nullopt);
    EXPECT_THAT(transport->sent, ElementsAre("inputGain 20.00"));

    // The clock reaches 350 ms: 20 left at 20 ms and is confirmed at 320 ms, which frees 25 to
    // leave at 340 ms. That confirmation must not clear the newer pending value.
    VirtualTime::advance(270ms);  // 20 is confirmed; 25 stays pending and goes out
    EXPECT_EQ(parameter(MV7Parameter::inputGain)->pending, DSPValue(25.0));
    EXPECT_EQ(controller->state().inputGainDB, 25);
    VirtualTime::advance(1s);
    EXPECT_THAT(transport->sent, ElementsAre("inputGain 20.00", "inputGain 25.00"));
    EXPECT_EQ(parameter(MV7Parameter::inputGain)->pending, std::nullopt);
}

TEST_F(MV7ControllerTest, TheGenericSetterTakesWhatTheParameterTakes) {
    connectAndSync();
    using namespace MV7Parameter;
    // A value of the wrong type or an unknown name is refused, but a number out of range is
    // brought to the limit, as 40 becomes 36.00. The compressor takes its level by name only, so
    // the integer 3 is refused although "heavy" is sent as 3.
    const struct {
        DSPParameterID id;
        DSPValue value;
        const char* command;  // null: refused
    } cases[] = {
        {compressor, std::string("heavy"), "setBlock 19 00000003"},
        {compressor, std::int64_t{3}, nullptr},
        {compressor, std::string("loud"), nullptr},
        {eqProfile, std::string("presence"), "setBlock 31 00000002"},
        {eqProfile, true, nullptr},
        {inputGain, 40.0, "inputGain 36.00"},
        {monitorVolume, -7.5, "volume -8.00"},
        {monitorMix, 0.5, "setBlock 22 001023DC002023D6"},
        {inputMute, true, "micMute on"},
        {monitorMute, true, "audioMute on"},
        {limiter, std::string("on"), nullptr},
        {autoLevel, true, "dspMode 2"},
        {identify, true, nullptr},
        {DSPParameterID{"standard.unknown"}, 1.0, nullptr},
    };
    for (const auto& c : cases) {
        transport->takeSent();
        EXPECT_EQ(controller->setParameter(c.id, c.value), c.command != nullptr) << c.id.rawValue;
        VirtualTime::advance(2s);
        if (c.command) {
            ASSERT_FALSE(transport->sent.empty()) << c.id.rawValue;
            // Only the first command is compared, because switching autoLevel makes the controller
            // read the device again and more commands follow.
            EXPECT_EQ(transport->sent.front(), c.command);
        } else {
            EXPECT_TRUE(transport->sent.empty()) << c.id.rawValue;
        }
    }
    EXPECT_EQ(controller->state().compressor, 3);
    EXPECT_FALSE(controller->state().manualMode);  // the device switched and was read anew
    EXPECT_EQ(controller->linkState(), DSPLinkState{DSPLinkState::Case::ready});
    // Refused calls leave no error behind, and the limited gain counts as confirmed at 36 although
    // 40 was asked for.
    for (const auto& [id, state] : controller->parameterStates()) {
        EXPECT_EQ(state.pending, std::nullopt) << id.rawValue;
        EXPECT_EQ(state.lastError, std::nullopt) << id.rawValue;
    }

    transport->takeSent();
    EXPECT_FALSE(controller->triggerAction(inputMute));
    EXPECT_TRUE(controller->triggerAction(identify));
    EXPECT_THAT(transport->sent, ElementsAre("identify"));  // at once, not paced
    // Longer than the wait for a confirmation and its read-back: an action is sent once and never
    // asked about or repeated.
    VirtualTime::advance(3s);
    EXPECT_EQ(microphone.identified, 1);
    EXPECT_EQ(transport->sent.size(), 1u);
}

}  // namespace
}  // namespace fw::test
