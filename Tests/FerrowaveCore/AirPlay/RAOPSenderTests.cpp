// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <future>
#include <set>

#include "FerrowaveCore/AirPlay/NTP.hpp"
#include "FerrowaveCore/AirPlay/RAOPMessages.hpp"
#include "FerrowaveCore/AirPlay/RAOPSender.hpp"
#include "FerrowaveCore/AirPlay/SocketAddress.hpp"
#include "FerrowaveCore/AirPlay/UDPSocket.hpp"
#include "Foundation/Clock.hpp"
#include "Support/AirPlay/FakeRAOPReceiver.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;
using Reply = test::FakeRAOPReceiver::Reply;
using Packet = std::array<std::int16_t, 704>;

// Runs a real `RAOPSender` against `FakeRAOPReceiver` over loopback and checks what arrives there,
// what the sender logs and which failures it throws. A session goes in a fixed order: `connect`
// sends auth-setup, ANNOUNCE and SETUP, a started clock is set, `startStream` sends the first
// feedback, RECORD and the progress, then `send` is called per packet and `disconnect` sends
// TEARDOWN. Between packets and while waiting for a reply, the sender also answers the receiver's
// timing requests. The last tests cover the sender's random identity and the UDP socket on its
// own.
std::string text(const std::vector<std::uint8_t>& data) {
    return {data.begin(), data.end()};
}

// Sets the latency before starting the clock. Tests that stream need this helper, because the
// clock that `makeSender` passes in has not been started and `startStream` refuses it.
std::shared_ptr<AirPlayClock> startedClock(std::uint32_t latency) {
    auto clock = std::make_shared<AirPlayClock>();
    clock->setLatencyFrames(latency);
    clock->start(NTP::now(), Clock::now());
    return clock;
}

class RAOPSenderTest : public ::testing::Test {
protected:
    // The sender keeps a callback into `log` and a pointer to `stop`, so it must not outlive the
    // fixture. Senders that are locals of a test body meet this.
    RAOPSender makeSender(RAOPSender::Timeouts timeouts = {}) {
        return RAOPSender(
            std::make_shared<AirPlayClock>(), [this](const std::string& line) { log.push_back(line); }, &stop,
            timeouts);
    }

    /// Connects, sets the volume and starts streaming at `frame` on a clock of latency 11025.
    void startSession(RAOPSender& sender, std::uint64_t frame = 0) {
        // After these four calls the receiver has seen seven requests, numbered 0 to 6. Tests
        // index into that list: 5 is RECORD, and the TEARDOWN of a later `disconnect` is 7.
        sender.connect("127.0.0.1", receiver.port());
        sender.setVolume(-20);
        sender.setClock(startedClock(11025));
        sender.startStream(frame);
    }

    std::string header(const RTSPRequest& request, const std::string& name) const {
        const auto found = request.headers.find(name);
        return found == request.headers.end() ? "<none>" : found->second;
    }

    test::FakeRAOPReceiver receiver;
    std::vector<std::string> log;
    std::atomic<bool> stop{false};
    Packet packet{};
};

TEST_F(RAOPSenderTest, ASessionFromConnectToTeardown) {
    RAOPSender sender = makeSender();
    startSession(sender);
    // Read before the first `send`, since each packet takes the next number. RECORD announced this
    // same number, which is checked below through `rtp-info`.
    const std::uint16_t firstSeq = static_cast<std::uint16_t>(sender.nextSeq());
    for (int i = 0; i < 251; ++i) {
        if (i == 50) {
            // Both datagrams wait in the sender's sockets until a later `send` reads them. The
            // second has type 0xD5 without its marker, 0x55, and is counted as a retransmit
            // request; the audio numbering checked below still runs on without a repeat.
            receiver.sendTimingRequest(0x1122334455667788ull);
            receiver.sendControl({0x80, 0xD5, 0x00, 0x01, 0, 0, 0, 1});
        }
        packet[0] = static_cast<std::int16_t>(i);
        sender.send(packet);
        // Paced in bursts the receiver's socket buffer holds.
        if (i % 25 == 24) {
            // Audio goes over UDP, where an overfull socket buffer drops packets without an error.
            // Waiting after every 25th packet keeps the sender from outrunning the receiver, as a
            // lost packet would shift the index `k` in the checks below.
            ASSERT_TRUE(receiver.waitForAudioPackets(i + 1));
        }
    }
    sender.disconnect();

    const auto requests = receiver.requests();
    EXPECT_THAT(receiver.methods(), ElementsAre("POST /auth-setup", "ANNOUNCE", "SETUP", "SET_PARAMETER",
                                                "POST /feedback", "RECORD", "SET_PARAMETER", "TEARDOWN"));
    const std::string uri = "rtsp://127.0.0.1/" + std::to_string(sender.sessionID());
    for (std::size_t i = 0; i < requests.size(); ++i) {
        // CSeq counts from 0 across the whole session, POST requests included, so it equals the
        // index in the list.
        EXPECT_EQ(header(requests[i], "cseq"), std::to_string(i));
        EXPECT_EQ(header(requests[i], "dacp-id"), sender.dacpID());
        EXPECT_EQ(header(requests[i], "client-instance"), sender.dacpID());
        EXPECT_EQ(header(requests[i], "active-remote"), std::to_string(sender.activeRemote()));
        EXPECT_EQ(header(requests[i], "user-agent"), "AirPlay/550.10");
        if (!requests[i].uri.starts_with("/")) {
            EXPECT_EQ(requests[i].uri, uri);
        }
    }
    EXPECT_EQ(requests[0].body, RAOPMessages::authSetupBody());
    EXPECT_EQ(header(requests[0], "content-type"), "application/octet-stream");
    // ANNOUNCE goes out inside `connect`, before `setClock` brings in the clock with latency
    // 11025. That is why 66150 stands here, while the RTP times further down start at 11025.
    EXPECT_EQ(text(requests[1].body),
              RAOPMessages::announceSDP(sender.sessionID(), "127.0.0.1", "127.0.0.1", 66150));
    const auto transport = RAOPMessages::transportOptions(header(requests[2], "transport"));
    EXPECT_THAT(header(requests[2], "transport"),
                ::testing::StartsWith("RTP/AVP/UDP;unicast;interleaved=0-1;mode=record;"));
    EXPECT_EQ(text(requests[3].body), "volume: -20.0");
    EXPECT_EQ(header(requests[3], "content-type"), "text/parameters");
    EXPECT_EQ(header(requests[5], "range"), "npt=0-");
    EXPECT_EQ(header(requests[5], "session"), test::FakeRAOPReceiver::session);
    // The stream starts at frame 0, so the RTP time of the first packet is 0 plus the latency of
    // 11025.
    EXPECT_EQ(header(requests[5], "rtp-info"), "seq=" + std::to_string(firstSeq) + ";rtptime=11025");
    EXPECT_EQ(text(requests[6].body), "progress: 0/0/0\r\n");
    EXPECT_EQ(header(requests[7], "session"), test::FakeRAOPReceiver::session);

    // `ElementsAre` fixes the whole log and its order, so an extra line fails the test as well.
    // Each POST logs its path-free method; auth-setup adds a second line when it succeeds.
    EXPECT_THAT(log, ElementsAre("verbunden 127.0.0.1:" + std::to_string(receiver.port()) +
                                     " ← lokal 127.0.0.1, control=" + transport.at("control_port") +
                                     " timing=" + transport.at("timing_port"),
                                 "POST → 200", "auth-setup → 200", "ANNOUNCE → 200", "SETUP → 200",
                                 "SETUP ok: server_port=" + std::to_string(receiver.audioPort()) +
                                     " control_port=" + std::to_string(receiver.controlPort()) +
                                     " timing_port=" + std::to_string(receiver.timingPort()) +
                                     " session=DEADBEEF;timeout=60",
                                 "SET_PARAMETER → 200", "POST → 200", "RECORD → 200", "SET_PARAMETER → 200",
                                 "TEARDOWN → 200"));

    ASSERT_TRUE(receiver.waitForAudioPackets(251));
    const auto audio = receiver.audioPackets();
    for (std::size_t k = 0; k < audio.size(); ++k) {
        ASSERT_EQ(audio[k].size(), 1428u);
        EXPECT_EQ(audio[k][1], k == 0 ? 0xE0 : 0x60) << k;
        // The cast makes the expected number wrap after 65535, because the first number of a
        // session can lie anywhere, including close to that end.
        EXPECT_EQ((audio[k][2] << 8 | audio[k][3]), static_cast<std::uint16_t>(firstSeq + k)) << k;
        EXPECT_EQ(test::FakeRAOPReceiver::be32(audio[k], 4), 11025 + 352 * k) << k;
        EXPECT_EQ(test::FakeRAOPReceiver::be32(audio[k], 8), sender.sessionID());
    }

    // Syncs with the stream start and after the 126th and 251st packets.
    ASSERT_TRUE(receiver.waitForControlPackets(3));
    const auto syncs = receiver.controlPackets();
    ASSERT_EQ(syncs.size(), 3u);
    // 126 packets hold 126 × 352 = 44352 frames and 251 hold 88352, the first packet ends past one
    // and two seconds of 44100 frames. The gap between the two syncs is 44000 frames, so it is
    // shorter than a second.
    const std::uint32_t positions[] = {0, 44352, 88352};
    for (std::size_t s = 0; s < 3; ++s) {
        EXPECT_EQ(syncs[s][0], s == 0 ? 0x90 : 0x80);
        EXPECT_EQ(test::FakeRAOPReceiver::be32(syncs[s], 4), positions[s]);
        // Recomputes the timestamp from the sender's own clock for the same frame, so the test
        // depends on no particular wall time. Bytes 16 to 19 name that frame again with the
        // latency added.
        EXPECT_EQ(test::FakeRAOPReceiver::be64(syncs[s], 8), sender.clock()->ntp(positions[s]));
        EXPECT_EQ(test::FakeRAOPReceiver::be32(syncs[s], 16), positions[s] + 11025);
    }

    ASSERT_EQ(receiver.timingReplies().size(), 1u);
    EXPECT_EQ(test::FakeRAOPReceiver::be64(receiver.timingReplies()[0], 8), 0x1122334455667788ull);
    // Sent now; received when it came, which is no later.
    EXPECT_EQ(test::FakeRAOPReceiver::be64(receiver.timingReplies()[0], 24), NTP::now());
    EXPECT_LE(test::FakeRAOPReceiver::be64(receiver.timingReplies()[0], 16), NTP::now());
    // 251 packets are about two seconds of audio, so the single feedback is the one `startStream`
    // sent.
    EXPECT_EQ(sender.stats(), (RAOPSender::Stats{.framesSent = 251 * 352,
                                                 .packetsSent = 251,
                                                 .syncsSent = 3,
                                                 .timingAnswered = 1,
                                                 .retransmitRequests = 1,
                                                 .feedbacks = 1}));
}

TEST_F(RAOPSenderTest, FeedbackKeepsTheReceiverAliveOnlyWhenItAsksForIt) {
    // The first feedback goes out in `startStream` and decides about the rest. After a 404 no
    // second one follows, so its later code is never used; after a 200 a second one is due, and
    // its refusal ends the stream with a failure.
    const struct {
        const char* name;
        int firstCode;
        int laterCode;
        std::optional<std::string> failure;
        int feedbackRequests;
    } cases[] = {
        {"never asked for", 404, 200, std::nullopt, 1},
        {"refused later", 200, 500, "POST → RTSP 500", 2},
        {"answered every time", 200, 200, std::nullopt, 2},
    };
    for (const auto& c : cases) {
        // Hides the fixture's receiver, so each case begins with a fresh connection and an empty
        // request list.
        test::FakeRAOPReceiver receiver;
        int feedbacks = 0;
        receiver.setScript([&](const RTSPRequest& request) -> std::optional<Reply> {
            if (request.uri != "/feedback") return std::nullopt;
            // The postfix increment compares the old count: the first feedback sees 0 and gets
            // `firstCode`, any later one gets `laterCode`.
            return Reply{.code = feedbacks++ == 0 ? c.firstCode : c.laterCode};
        });
        RAOPSender sender(std::make_shared<AirPlayClock>(), [](const std::string&) {});
        sender.connect("127.0.0.1", receiver.port());
        sender.setClock(startedClock(11025));
        sender.startStream(0);
        std::optional<std::string> failure;
        // 25 s of audio is 3132.1 packets: the next feedback goes with packet 3133.
        for (int i = 0; i < 3140 && !failure; ++i) {
            try {
                sender.send(packet);
            } catch (const RAOPFailure& error) {
                failure = error.description();
                // `i` counts from 0, so 3132 is packet 3133, the first to pass 25 × 44100 =
                // 1102500 frames. No pacing is needed in this loop, as nothing here counts the
                // audio that arrives.
                EXPECT_EQ(i, 3132) << c.name;
            }
        }
        EXPECT_EQ(failure, c.failure) << c.name;
        EXPECT_EQ(feedbacks, c.feedbackRequests) << c.name;
        sender.disconnect();
    }
}

TEST_F(RAOPSenderTest, ConnectFailuresAndWhatIsPassedOver) {
    // An auth-setup that is refused or left unanswered is passed over and ANNOUNCE still follows.
    // A refused ANNOUNCE ends the attempt, as does a SETUP reply without a usable server and
    // control port; 70000 is above 65535 and counts as missing.
    const struct {
        const char* name;
        std::string host;
        std::map<std::string, Reply> replies;
        std::optional<std::string> failure;
        std::vector<std::string> logged;
    } cases[] = {
        {"auth-setup refused",
         "127.0.0.1",
         {{"/auth-setup", Reply{.code = 403}}},
         std::nullopt,
         {"POST → 403", "ANNOUNCE → 200"}},
        {"auth-setup not answered",
         "127.0.0.1",
         {{"/auth-setup", Reply{.silent = true}}},
         std::nullopt,
         {"ANNOUNCE → 200"}},
        {"announce refused",
         "127.0.0.1",
         {{"ANNOUNCE", Reply{.code = 453}}},
         "ANNOUNCE → RTSP 453",
         {"ANNOUNCE → 453"}},
        {"setup without Transport",
         "127.0.0.1",
         {{"SETUP", Reply{}}},
         "SETUP ohne server_port/control_port: <fehlt>",
         {"SETUP → 200"}},
        {"setup without control port",
         "127.0.0.1",
         {{"SETUP", Reply{.headers = {{"Transport", "RTP/AVP/UDP;unicast;server_port=6000"}}}}},
         "SETUP ohne server_port/control_port: RTP/AVP/UDP;unicast;server_port=6000",
         {}},
        {"setup with a port out of range",
         "127.0.0.1",
         {{"SETUP", Reply{.headers = {{"Transport", "server_port=70000;control_port=6001"}}}}},
         "SETUP ohne server_port/control_port: server_port=70000;control_port=6001",
         {}},
        {"a name, not an address", "receiver.local", {}, "keine IPv4-Adresse: receiver.local", {}},
    };
    for (const auto& c : cases) {
        test::FakeRAOPReceiver receiver;
        receiver.setScript([&](const RTSPRequest& request) -> std::optional<Reply> {
            // POST requests are looked up by path, because the method alone would not tell
            // auth-setup from feedback. The others are looked up by method, as their URI contains
            // the random session number. Returning nullopt leaves the answer to the fake's
            // default.
            const auto found = c.replies.find(request.uri.starts_with("/") ? request.uri : request.method);
            if (found == c.replies.end()) return std::nullopt;
            return found->second;
        });
        // The log belongs to the fixture and is shared by all cases; without clearing it, a line
        // from an earlier case could satisfy `Contains`.
        log.clear();
        // The short reply time bounds the case in which auth-setup gets no answer, which has to
        // run into the timeout before ANNOUNCE is sent.
        RAOPSender sender = makeSender({.connectSeconds = 3, .replySeconds = 0.3});
        std::optional<std::string> failure;
        try {
            sender.connect(c.host, receiver.port());
        } catch (const RAOPFailure& error) {
            failure = error.description();
        }
        EXPECT_EQ(failure, c.failure) << c.name;
        for (const auto& line : c.logged) EXPECT_THAT(log, Contains(line)) << c.name;
        if (c.replies.contains("/auth-setup")) {
            EXPECT_THAT(log, Not(Contains("auth-setup → 200"))) << c.name;
        }
        // Also called after a failed `connect`, where it must not throw. In the host name case it
        // must send nothing either, as the request list is checked to be empty right after it.
        sender.disconnect();
        if (c.host != "127.0.0.1") {
            EXPECT_TRUE(receiver.requests().empty()) << c.name;
        }
    }
}

TEST_F(RAOPSenderTest, ARefusedConnectionNamesTheSystemsReason) {
    // The temporary receiver gives up its port when the lambda returns, which leaves a port number
    // that was just valid but has no listener.
    const std::uint16_t closedPort = [] {
        test::FakeRAOPReceiver gone;
        return gone.port();
    }();
    RAOPSender sender = makeSender();
    try {
        sender.connect("127.0.0.1", closedPort);
        FAIL() << "connected to a closed port";
    } catch (const RAOPFailure& error) {
        EXPECT_EQ(error.kind(), RAOPFailure::Kind::posix);
        // 111 is the value of ECONNREFUSED on Linux, so this text holds on that platform.
        EXPECT_EQ(error.description(), "connect fehlgeschlagen: Connection refused (errno 111)");
    }
}

TEST_F(RAOPSenderTest, WithoutASessionHeaderTheSessionIsOne) {
    receiver.setScript([&](const RTSPRequest& request) -> std::optional<Reply> {
        if (request.method != "SETUP") return std::nullopt;
        // This reply replaces the fake's whole SETUP answer, so it has to repeat the real ports
        // for the stream to start. It leaves out the Session header and the timing port; the log
        // then shows 1 and "-" for them.
        return Reply{
            .headers = {{"Transport", "server_port=" + std::to_string(receiver.audioPort()) +
                                          ";control_port=" + std::to_string(receiver.controlPort())}}};
    });
    RAOPSender sender = makeSender();
    startSession(sender);
    sender.disconnect();
    const auto requests = receiver.requests();
    EXPECT_EQ(header(requests[5], "session"), "1");  // RECORD
    EXPECT_EQ(header(requests[7], "session"), "1");  // TEARDOWN
    EXPECT_THAT(log, Contains(::testing::HasSubstr("timing_port=- session=1")));
}

TEST_F(RAOPSenderTest, StreamingNeedsAStartedClock) {
    RAOPSender sender = makeSender();
    sender.connect("127.0.0.1", receiver.port());
    try {
        sender.startStream(0);
        FAIL() << "started on a clock that never started";
    } catch (const RAOPFailure& error) {
        EXPECT_EQ(error.description(), "nicht verbunden (oder Uhr nicht gestartet)");
    }
    // The three are auth-setup, ANNOUNCE and SETUP. The clock is thus checked before feedback,
    // RECORD or a sync packet goes out.
    EXPECT_EQ(receiver.requests().size(), 3u);  // nothing after SETUP
    EXPECT_TRUE(receiver.controlPackets().empty());
}

TEST_F(RAOPSenderTest, AReceiverThatClosesTheConnectionIsBusy) {
    RAOPSender sender = makeSender();
    startSession(sender);
    sender.send(packet);
    receiver.closeConnection();
    std::optional<RAOPFailure> failure;
    // The close reaches the sender with the read that follows a packet.
    for (int i = 0; i < 1000 && !failure; ++i) {
        try {
            sender.send(packet);
        } catch (const RAOPFailure& error) {
            failure = error;
        }
    }
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), RAOPFailure::Kind::receiverClosed);
    EXPECT_EQ(failure->description(),
              "Empfänger hat die Verbindung geschlossen");
    sender.disconnect();  // the TEARDOWN meets a closed connection: no signal ends the process
    // A second call must be harmless, with the connection already gone.
    sender.disconnect();
}

TEST_F(RAOPSenderTest, ARequestOfTheReceiversOwnIsPassedOver) {
    RAOPSender sender = makeSender();
    startSession(sender);
    // The body "play" has to be cut off together with its head. Left in the buffer, it would stand
    // in front of the reply to the next request and keep that from being read as a status line.
    receiver.sendOnConnection("POST /command RTSP/1.0\r\nCSeq: 1\r\nContent-Length: 4\r\n\r\nplay");
    sender.send(packet);  // its upkeep reads the request into the sender's buffer
    sender.setVolume(-10);
    EXPECT_THAT(log, Contains("Anfrage des Empfängers übergangen: POST"));
    EXPECT_EQ(log.back(), "SET_PARAMETER → 200");
    sender.disconnect();
}

TEST_F(RAOPSenderTest, TimingRequestsAreAnsweredWhileAReplyIsAwaited) {
    RAOPSender sender = makeSender();
    sender.connect("127.0.0.1", receiver.port());
    // Installed only after `connect`, which needs its own three replies; from here on
    // SET_PARAMETER alone stays unanswered.
    receiver.setScript([](const RTSPRequest& request) -> std::optional<Reply> {
        if (request.method == "SET_PARAMETER") return Reply{.silent = true};
        return std::nullopt;
    });
    // Declared after `sender`, so if an assertion leaves the test early, the future is destroyed
    // first and waits for the thread while the sender still exists.
    auto volume = std::async(std::launch::async, [&] { sender.setVolume(-3); });
    // The fourth request is the SET_PARAMETER after the three of `connect`. Once it has arrived,
    // the sender has nothing left to do but wait for the reply.
    ASSERT_TRUE(receiver.waitForRequests(4));
    receiver.sendTimingRequest(7);
    // The receiver's clock synchronisation goes on while the sender waits for the reply.
    ASSERT_TRUE(receiver.waitFor([&] { return receiver.timingReplies().size() == 1; }));
    // CSeq 3 belongs to that fourth request, as counting starts at 0.
    receiver.sendOnConnection("RTSP/1.0 200 OK\r\nCSeq: 3\r\n\r\n");
    // Joins the thread and rethrows a failure from it. It must come before `stats`, which would
    // otherwise be read while the other thread may still change it.
    volume.get();
    EXPECT_EQ(sender.stats().timingAnswered, 1);
    EXPECT_EQ(test::FakeRAOPReceiver::be64(receiver.timingReplies()[0], 8), 7u);
    sender.disconnect();
}

// Returns no earlier than `span` after the call, by watching a steady clock that setting the
// system time does not move. The lower bounds in the tests below rest on that.
void spinFor(std::chrono::steady_clock::duration span) {
    const auto until = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < until) {
    }
}

/// Holds a stamping socket open until the system stamps datagrams as they arrive. The system turns
/// arrival stamps on a moment after the first socket asks for them (later on a busy machine) and off
/// when the last one closes; until then a datagram is stamped when it is read.
class ArrivalStamps {
public:
    ArrivalStamps() {
        probe_.open();
        const auto self = SocketAddress::make("127.0.0.1", probe_.port);
        const auto giveUp = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < giveUp) {
            probe_.send(std::array<std::uint8_t, 1>{}, self);
            spinFor(1ms);
            const auto datagram = probe_.receive();
            // The datagram has lain in the socket for at least 1 ms. If it was stamped on arrival,
            // `waited` shows that; if it was stamped on reading, `waited` stays near zero and the
            // loop tries again.
            if (datagram && datagram->waited >= 1ms) return;
        }
        ADD_FAILURE() << "the system never stamped a datagram as it arrived";
    }
    ~ArrivalStamps() { probe_.close(); }

private:
    UDPSocket probe_;
};

// A request read only with the next packet is answered as having come when it came: the receiver takes
// the time between its stamps as the network's, and would set its clock off by half our wait.
TEST_F(RAOPSenderTest, ATimingReplySaysWhenTheRequestCameNotWhenItWasRead) {
    // Must stay alive to the end of the test: its open socket keeps arrival stamps switched on
    // while the sender's own sockets come and go.
    const ArrivalStamps stamps;
    RAOPSender sender = makeSender();
    startSession(sender);
    receiver.sendTimingRequest(7);  // on loopback it is in the sender's socket once this returns
    spinFor(20ms);
    sender.send(packet);
    ASSERT_TRUE(receiver.waitFor([&] { return receiver.timingReplies().size() == 1; }));
    const auto reply = receiver.timingReplies()[0];
    // Bytes 16 to 23 carry the time the request came, bytes 24 to 31 the time the reply left.
    const std::uint64_t received = test::FakeRAOPReceiver::be64(reply, 16);
    const std::uint64_t sent = test::FakeRAOPReceiver::be64(reply, 24);
    EXPECT_GE(sent - received, NTP::duration(20, 1000));
    // The difference is unsigned, so a receive time later than the send time would wrap to a huge
    // number and still pass the lower bound. The limit of 10 s catches that.
    EXPECT_LT(sent - received, NTP::duration(10, 1));
    sender.disconnect();
}

TEST_F(RAOPSenderTest, AStopEndsAWaitWithinASliceAndStillSaysGoodbye) {
    receiver.setScript([&](const RTSPRequest& request) -> std::optional<Reply> {
        if (request.method != "ANNOUNCE") return std::nullopt;
        // Runs on the receiver's side while the sender waits, which is why `stop` is atomic.
        stop = true;  // the owner stops while the sender waits for this reply
        return Reply{.silent = true};
    });
    RAOPSender sender = makeSender();
    const auto before = std::chrono::steady_clock::now();
    try {
        sender.connect("127.0.0.1", receiver.port());
        FAIL() << "the wait was not stopped";
    } catch (const RAOPFailure& error) {
        EXPECT_EQ(error.kind(), RAOPFailure::Kind::stopped);
    }
    sender.disconnect();
    // Far below the 4 s the reply could take; a slice is 50 ms.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
    // Auth-setup, ANNOUNCE and TEARDOWN: the stop flag is still set during `disconnect` and must
    // not hold back the last request.
    ASSERT_TRUE(receiver.waitForRequests(3));
    EXPECT_EQ(receiver.requests().back().method, "TEARDOWN");
}

TEST(RAOPSenderIdentity, EverySenderDrawsItsOwn) {
    std::set<std::string> dacpIDs;
    std::set<std::uint32_t> sessions;
    for (int i = 0; i < 20; ++i) {
        RAOPSender sender(std::make_shared<AirPlayClock>(), [](const std::string&) {});
        EXPECT_EQ(sender.dacpID().size(), 16u);
        EXPECT_EQ(sender.dacpID().find_first_not_of("0123456789ABCDEF"), std::string::npos);
        EXPECT_NE(sender.sessionID(), 0u);
        EXPECT_NE(sender.activeRemote(), 0u);
        EXPECT_EQ(sender.stats(), RAOPSender::Stats{});
        EXPECT_FALSE(sender.clock()->isStarted());
        dacpIDs.insert(sender.dacpID());
        sessions.insert(sender.sessionID());
    }
    EXPECT_EQ(dacpIDs.size(), 20u);
    // 20 senders form 190 pairs, so with evenly drawn 32-bit numbers a chance match comes up about
    // once in 22 million runs.
    EXPECT_EQ(sessions.size(), 20u);
}

TEST(UDPSocket, ALongDatagramIsCutTo2048Bytes) {
    UDPSocket a, b;
    a.open();
    b.open();
    a.send(std::vector<std::uint8_t>(3000, 7), SocketAddress::make("127.0.0.1", b.port));
    std::optional<UDPSocket::Datagram> got;
    // `receive` returns an empty optional when nothing has come yet, so the test polls, with a
    // bound, until the datagram is there.
    for (int i = 0; i < 100000 && !got; ++i) got = b.receive();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->bytes.size(), 2048u);
    EXPECT_EQ(ntohs(got->from.sin_port), a.port);
    // The 952 bytes beyond the limit are dropped with the datagram; they don't turn up as a second
    // one.
    EXPECT_FALSE(b.receive());
    a.close();
    b.close();
    // Closing twice is allowed, and the descriptor stays at −1.
    b.close();
    EXPECT_EQ(b.fd, -1);
}

}  // namespace
}  // namespace fw
