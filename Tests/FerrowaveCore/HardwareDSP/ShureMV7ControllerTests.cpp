// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include "FerrowaveCore/HardwareDSP/MV7ControllerFixture.hpp"

namespace fw::test {
namespace {

using testing::ElementsAre;
using Link = DSPLinkState::Case;

// Drives an MV7 controller through its connection life with a fake transport, a scripted
// microphone and virtual time, so nothing happens until a test advances the clock. Each test
// provokes something (a connect, a silence, an unplug, a transport error), lets time pass and then
// compares the commands sent, the link state, the mirrored state and the log. A link climbs from
// discovering through handshake and fetch to ready, and the list here is the fetch: one query for
// each mirrored parameter, in sending order. Exact comparisons after connectAndSync rely on it
// leaving the sent list empty.
const std::vector<std::string> allQueries = {"inputGain",   "micMute",     "volume",      "audioMute",  "dspMode",
                                             "getBlock 22", "getBlock 19", "getBlock 1F", "getBlock 31"};

TEST_F(MV7ControllerTest, ConnectsThroughHandshakeAndFetchToAMirrorOfTheDevice) {
    EXPECT_FALSE(controller->state().ready);
    EXPECT_TRUE(controller->state().manualMode);
    const MonoTime start = Clock::now();
    EXPECT_TRUE(controller->connect());
    // The second call must change nothing: the observers have heard of discovering once, and the
    // transport was started once.
    EXPECT_TRUE(controller->connect());
    EXPECT_THAT(links, ElementsAre(DSPLinkState{Link::discovering}));
    EXPECT_EQ(transport->starts, 1);

    VirtualTime::advance(1s);
    EXPECT_THAT(links, ElementsAre(DSPLinkState{Link::discovering}, DSPLinkState{Link::authenticating},
                                   DSPLinkState{Link::connecting}, DSPLinkState{Link::syncing},
                                   DSPLinkState{Link::ready}));
    // The two handshake commands go singly, each after the reply to the one before, so they leave
    // at 0 and 5 ms. The nine queries start at 10 ms without waiting for one another, which puts
    // the last at 10 + 8 * 20 = 170 ms.
    std::vector<std::string> expected = {"su adm", "bootDSP C"};
    expected.insert(expected.end(), allQueries.begin(), allQueries.end());
    EXPECT_EQ(transport->sent, expected);
    // Each reply comes 5 ms later; the queries of one batch go out 20 ms apart.
    EXPECT_THAT(sendTimes(start), ElementsAre(0, 0.005, 0.01, 0.03, 0.05, 0.07, 0.09, 0.11, 0.13, 0.15, 0.17));

    // Fields not named here must still hold their defaults. The two mix words are 0x1023DC and
    // 0x2023D6 in hex, the pair that stands for an even mix of 0.5.
    const MV7State mirrored{.ready = true,
                            .inputGainDB = 12.5,
                            .monitorVolumeDB = -6,
                            .monitorMixPC = 1057756,
                            .monitorMixMic = 2106326,
                            .compressor = 1,
                            .presence = true};
    EXPECT_EQ(controller->state(), mirrored);
    const auto status = controller->statusSnapshot();
    EXPECT_EQ(status.deviceID, FakeMV7Transport::descriptor().identity);
    EXPECT_EQ(status.adapterID, "shure.mv7");
    EXPECT_EQ(status.connectionGeneration, 1u);

    // The same values in the generic form: compressor 1 reads as "light", the presence flag as an
    // EQ profile, and autoLevel is the opposite of manualMode. The action identify has no value to
    // mirror and therefore no entry.
    const auto states = controller->parameterStates();
    EXPECT_EQ(states.size(), 9u);
    EXPECT_FALSE(states.contains(MV7Parameter::identify));
    EXPECT_EQ(states.at(MV7Parameter::compressor).confirmed, DSPValue(std::string("light")));
    EXPECT_EQ(states.at(MV7Parameter::eqProfile).confirmed, DSPValue(std::string("presence")));
    EXPECT_EQ(states.at(MV7Parameter::autoLevel).confirmed, DSPValue(false));
    EXPECT_NEAR(std::get<double>(states.at(MV7Parameter::monitorMix).confirmed), 0.5, 1e-9);

    const auto lines = log.lines(FWLog::Category::hw);
    EXPECT_THAT(lines, testing::Contains(fmt::format("info MV7 DSP gefunden · location={} usage=65280 reports=64/64",
                                                     FakeMV7Transport::location)));
    EXPECT_THAT(lines, testing::Contains("info MV7 DSP Status · ready"));
    EXPECT_THAT(lines, testing::Contains("debug MV7 ← dspBooted"));
    EXPECT_THAT(lines, testing::Contains("debug MV7 → bootDSP C"));
}

TEST_F(MV7ControllerTest, ASilentMicrophoneIsAskedThreeTimesThenTheLinkFails) {
    microphone.silent = true;
    const MonoTime start = Clock::now();
    controller->connect();
    // Each attempt gets 5 s, so the attempts at 0, 5 and 10 s end in failure at 15 s. The two
    // checks at 14.9 s and 15.1 s enclose that moment.
    VirtualTime::advance(14900ms);
    EXPECT_THAT(transport->sent, ElementsAre("su adm", "su adm", "su adm"));
    EXPECT_THAT(sendTimes(start), ElementsAre(0, 5, 10));
    EXPECT_EQ(controller->linkState(), DSPLinkState{Link::authenticating});

    VirtualTime::advance(200ms);
    EXPECT_EQ(controller->linkState(),
              DSPLinkState::failed("DSP-Handshake oder Initial-Sync hat das Zeitlimit überschritten"));
    EXPECT_THAT(log.lines(FWLog::Category::hw),
                testing::IsSupersetOf({"warn MV7 DSP Sync-Retry 1 · kommandos=su adm",
                                       "warn MV7 DSP Sync-Retry 2 · kommandos=su adm",
                                       "error MV7 DSP Sync-Timeout · generation=1"}));
    // A failed link stays quiet: time alone starts no further attempt.
    VirtualTime::advance(30s);
    EXPECT_EQ(transport->sent.size(), 3u);
}

// Progress earns a fresh count of retries, and a stalled fetch asks again only what is unanswered.
TEST_F(MV7ControllerTest, ProgressRestartsTheRetriesAndAStalledFetchResendsOnlyWhatIsMissing) {
    int suSeen = 0, volumeSeen = 0;
    // An empty list of replies swallows the command, while nullopt leaves it to the script's usual
    // answer. Both counters let the third sighting through, so each command is lost twice.
    microphone.intercept = [&](const std::string& command) -> std::optional<std::vector<std::string>> {
        if (command == "su adm" && ++suSeen < 3) return std::vector<std::string>{};
        if (command == "volume" && ++volumeSeen < 3) return std::vector<std::string>{};
        return std::nullopt;
    };
    const MonoTime start = Clock::now();
    controller->connect();
    VirtualTime::advance(10500ms);  // the second retry of "su adm" is answered
    EXPECT_EQ(controller->linkState(), DSPLinkState{Link::syncing});
    // Empties the record, so that the next comparison sees only what is sent again and not the
    // first round of the fetch.
    transport->takeSent();

    // The handshake has already used two retries. If the count did not start again with progress,
    // the fetch would fail at its first timeout instead of getting two retries of its own.
    VirtualTime::advance(10s);  // two more rounds for the unanswered volume
    EXPECT_THAT(transport->sent, ElementsAre("volume", "volume"));
    EXPECT_EQ(controller->linkState(), DSPLinkState{Link::ready});
    EXPECT_GT(toSeconds(Clock::now() - start), 20);
}

TEST_F(MV7ControllerTest, UnpluggedTheLinkIsDisconnectedAndPluggedInItSyncsAgain) {
    connectAndSync();
    transport->detach();
    VirtualTime::advance(10ms);
    EXPECT_EQ(controller->linkState(), DSPLinkState{Link::disconnected});
    EXPECT_EQ(controller->deviceIdentity(), std::nullopt);
    // The generation moves on when the device goes as well as when it comes: 1 after the first
    // match, 2 here, 3 once it is plugged in again.
    EXPECT_EQ(controller->connectionGeneration(), 2u);
    EXPECT_EQ(controller->state(), MV7State{});
    EXPECT_THAT(log.lines(FWLog::Category::hw),
                testing::Contains(fmt::format("warn MV7 DSP getrennt · location={}", FakeMV7Transport::location)));

    // Changed while unplugged, so a gain of 30 can only come from a new fetch and not from values
    // kept from before.
    microphone.inputGain = 30;
    transport->attach();
    VirtualTime::advance(1s);
    EXPECT_EQ(controller->linkState(), DSPLinkState{Link::ready});
    EXPECT_EQ(controller->state().inputGainDB, 30);
    EXPECT_EQ(controller->connectionGeneration(), 3u);
    // The transport keeps running while the device is away, so plugging in needs neither another
    // connect nor a second start.
    EXPECT_EQ(transport->starts, 1);
}

TEST_F(MV7ControllerTest, TheDeviceSwitchingItsLevellingIsReadAgainWhole) {
    connectAndSync();
    microphone.dspMode = 2;
    microphone.inputGain = 20;  // automatic levelling moved the gain
    transport->report({"dspMode=2"});
    VirtualTime::advance(5ms);
    EXPECT_EQ(controller->linkState(), DSPLinkState{Link::syncing});
    VirtualTime::advance(1s);
    // The fetch alone is repeated. The handshake commands are missing from this list because the
    // device never left.
    EXPECT_EQ(transport->sent, allQueries);
    EXPECT_EQ(controller->linkState(), DSPLinkState{Link::ready});
    EXPECT_FALSE(controller->state().manualMode);
    EXPECT_EQ(controller->state().inputGainDB, 20);
}

// One report, several lines: each is handled, and observers hear of the whole report once.
TEST_F(MV7ControllerTest, AReportOfSeveralLinesIsPublishedOnce) {
    connectAndSync();
    transport->report({"micMute=on", "audioMute=on", "limiter?"});
    VirtualTime::advance(10ms);
    EXPECT_TRUE(controller->state().inputMuted);
    EXPECT_TRUE(controller->state().monitorMuted);
    EXPECT_EQ(notifications, 1);

    transport->report({"inputGain=12.50dB"});  // nothing new, but a parameter was reported: still told
    VirtualTime::advance(10ms);
    EXPECT_EQ(notifications, 2);
}

TEST_F(MV7ControllerTest, ATransportFailureFailsTheLinkAndEveryPendingWrite) {
    const struct {
        const char* operation;
        bool endsTheRun;
    } cases[] = {{"IOHIDDeviceSetReport", false}, {"IOHIDManagerOpen", true}};
    for (const auto& c : cases) {
        // A fresh pair for each case, hiding the fixture's own, so that the starts are counted
        // from zero and no failure carries over.
        auto transport = std::make_shared<FakeMV7Transport>();
        auto controller = std::make_shared<ShureMV7Controller>(transport, 5s, 1s);
        // Slow replies keep the gain unconfirmed when the failure strikes. The sync still fits
        // into the 2 s: two handshake replies take 1 s, the last query leaves at 1.16 s and is
        // answered at 1.66 s.
        transport->replyDelay = 500ms;
        controller->connect();
        VirtualTime::advance(2s);
        controller->setInputGain(20);
        controller->setLimiter(true);
        VirtualTime::advance(30ms);  // the gain is in flight, the limiter waits
        transport->fail(c.operation, -536870212);
        VirtualTime::advance(10ms);

        const std::string message = std::string(c.operation) + " fehlgeschlagen (IOReturn -536870212)";
        EXPECT_EQ(controller->linkState(), DSPLinkState::failed(message)) << c.operation;
        const auto states = controller->parameterStates();
        for (const auto& id : {MV7Parameter::inputGain, MV7Parameter::limiter}) {
            EXPECT_EQ(states.at(id).lastError, message) << id.rawValue;
            EXPECT_EQ(states.at(id).pending, std::nullopt) << id.rawValue;
        }
        // With the pending values dropped, the state shows what the device last confirmed.
        EXPECT_EQ(controller->state().inputGainDB, 12.5);
        EXPECT_FALSE(controller->state().limiter);
        const auto sent = transport->sent.size();
        // Three seconds is well past the one-second wait for a confirmation, so a leftover
        // read-back would show up here as well as the queued limiter write.
        VirtualTime::advance(3s);  // nothing more goes out for the dropped writes
        EXPECT_EQ(transport->sent.size(), sent);

        // A failed report leaves the transport running, and connect then reuses it. A failed open
        // ends the run, so connect has to start the transport a second time.
        EXPECT_EQ(controller->isTransportStarted(), !c.endsTheRun) << c.operation;
        controller->connect();
        EXPECT_EQ(transport->starts, c.endsTheRun ? 2 : 1) << c.operation;
    }
}

TEST_F(MV7ControllerTest, EventsPostedBeforeADisconnectChangeNothing) {
    connectAndSync();
    // No time passes between these deliveries and the disconnect, so whatever they leave queued
    // comes due only after the run has ended. It must neither bring the gain back nor begin a
    // handshake.
    transport->deliverNow({HIDReportTransportEvent::Report{ScriptedMV7::reports({"inputGain=30.00dB"}).front()}});
    transport->deliverNow({HIDReportTransportEvent::Matched{FakeMV7Transport::descriptor()}});
    controller->disconnect();
    VirtualTime::advance(1s);
    EXPECT_EQ(controller->linkState(), DSPLinkState{Link::disconnected});
    EXPECT_EQ(controller->state(), MV7State{});
    EXPECT_EQ(controller->deviceIdentity(), std::nullopt);
    EXPECT_EQ(transport->stops, 1);
    EXPECT_TRUE(transport->sent.empty());

    // The inspector's reconnect: a new run finds the device again.
    controller->connect();
    VirtualTime::advance(1s);
    EXPECT_EQ(controller->linkState(), DSPLinkState{Link::ready});
}

}  // namespace
}  // namespace fw::test
