// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "FerrowaveCore/AirPlay/RAOPMessages.hpp"
#include "FerrowaveCore/AirPlay/RTSPRequest.hpp"
#include "FerrowaveCore/AirPlay/RTSPResponse.hpp"

namespace fw {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

// Checks the text side of the protocol: encoding and parsing RTSP messages, and the bodies and
// option lists that `RAOPMessages` builds or reads. The parsers take a buffer that may hold less
// or more than one message and return the message together with the number of bytes it used, or
// nothing. A caller erases those bytes and parses again, which is how replies and the receiver's
// own requests are taken from one connection. `bytes` and `text` convert between strings and the
// byte vectors used here.
std::vector<std::uint8_t> bytes(std::string_view text) {
    return {text.begin(), text.end()};
}
std::string text(const std::vector<std::uint8_t>& data) {
    return {data.begin(), data.end()};
}

TEST(RTSPRequest, EncodesTheRequestLineSortedHeadersAndTheBody) {
    const RTSPRequest setup{
        "SETUP",
        "rtsp://127.0.0.1/3735928559",
        {{"User-Agent", "AirPlay/550.10"},
         {"CSeq", "2"},
         {"Transport", "RTP/AVP/UDP;unicast;interleaved=0-1;mode=record;control_port=6001;timing_port=6002"},
         {"DACP-ID", "00000000DEADBEEF"},
         {"Client-Instance", "00000000DEADBEEF"},
         {"Active-Remote", "17"}},
        {}};
    // Headers are sorted by byte value, so CSeq comes before Client-Instance: 'S' is 0x53 and 'l'
    // is 0x6C. With an empty body there is no Content-Length.
    EXPECT_EQ(
        text(setup.encode()),
        "SETUP rtsp://127.0.0.1/3735928559 RTSP/1.0\r\n"
        "Active-Remote: 17\r\n"
        "CSeq: 2\r\n"
        "Client-Instance: 00000000DEADBEEF\r\n"
        "DACP-ID: 00000000DEADBEEF\r\n"
        "Transport: RTP/AVP/UDP;unicast;interleaved=0-1;mode=record;control_port=6001;timing_port=6002\r\n"
        "User-Agent: AirPlay/550.10\r\n"
        "\r\n");

    // Content-Length only with a body, and between CSeq-like capitals and lower-case-led names.
    const RTSPRequest announce{"ANNOUNCE",
                               "u",
                               {{"Content-Type", "application/sdp"}, {"CSeq", "1"}},
                               std::vector<std::uint8_t>(33, 0x41)};
    EXPECT_EQ(
        text(announce.encode()),
        "ANNOUNCE u RTSP/1.0\r\nCSeq: 1\r\nContent-Length: 33\r\nContent-Type: application/sdp\r\n\r\n" +
            std::string(33, 'A'));
}

TEST(RTSPResponse, ParsesOnlyCompleteWellFormedReplies) {
    // An empty result stands both for a message that is still incomplete and for one that can
    // never be a reply, so a caller can't tell the two apart from it. A length that is unreadable
    // or negative counts as 0 and doesn't reject the reply. In the UTF-8 case, 0xC3 needs a
    // following byte from 0x80 to 0xBF, and 0x28 is not one.
    const struct {
        const char* name;
        std::string buffer;
        std::optional<std::int64_t> code;
    } cases[] = {
        {"no end of head yet", "RTSP/1.0 200 OK\r\nCSeq: 1\r\n", std::nullopt},
        {"no reason phrase", "RTSP/1.0 200\r\n\r\n", 200},
        {"signed code", "RTSP/1.0 +404 Not Found\r\n\r\n", 404},
        {"spaces between the pieces", "RTSP/1.0   453   Busy\r\n\r\n", 453},
        {"not an RTSP status line", "HTTP/1.1 200 OK\r\n\r\n", std::nullopt},
        {"a request", "OPTIONS * RTSP/1.0\r\nCSeq: 3\r\n\r\n", std::nullopt},
        {"code not a number", "RTSP/1.0 abc OK\r\n\r\n", std::nullopt},
        {"status line of one piece", "RTSP/1.0\r\n\r\n", std::nullopt},
        {"head not UTF-8", "RTSP/1.0 200 OK\r\nX: \xC3\x28\r\n\r\n", std::nullopt},
        {"body still short", "RTSP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nabc", std::nullopt},
        {"unreadable length is 0", "RTSP/1.0 200 OK\r\nContent-Length: x\r\n\r\n", 200},
        {"negative length is 0", "RTSP/1.0 200 OK\r\nContent-Length: -7\r\n\r\n", 200},
    };
    for (const auto& c : cases) {
        const auto parsed = RTSPResponse::parse(bytes(c.buffer));
        ASSERT_EQ(parsed.has_value(), c.code.has_value()) << c.name;
        if (parsed) {
            EXPECT_EQ(parsed->response.code, *c.code) << c.name;
            EXPECT_TRUE(parsed->response.body.empty()) << c.name;
            // The accepted cases have no body, so the head with its blank line must account for
            // the whole buffer.
            EXPECT_EQ(parsed->consumed, static_cast<std::int64_t>(c.buffer.size())) << c.name;
        }
    }
}

TEST(RTSPResponse, CutsOneReplyWithItsBodyAndLeavesTheNext) {
    // Each header tests a rule of its own. Names are matched without regard to case and stored in
    // lower case, a line without ": " is dropped, just one space after the colon is removed, and
    // of two equal names the last wins, so `cseq` is 5.
    const std::string first =
        "RTSP/1.0 200 OK\r\n"
        "CSeq: 4\r\n"
        "Session: 1A2B;timeout=60\r\n"
        "content-LENGTH: 3\r\n"
        "Broken:no-space\r\n"
        "Audio-Latency:  11025 \r\n"
        "cseq: 5\r\n"
        "\r\n"
        "xyz";
    const std::string second = "RTSP/1.0 500 Internal\r\n\r\n";
    auto buffer = bytes(first + second);

    // The head alone, with its body still on the way, is not a reply yet.
    EXPECT_FALSE(RTSPResponse::parse(bytes(first.substr(0, first.size() - 2))));

    const auto parsed = RTSPResponse::parse(buffer);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->consumed, static_cast<std::int64_t>(first.size()));
    EXPECT_EQ(text(parsed->response.body), "xyz");
    EXPECT_THAT(parsed->response.headers,
                ElementsAre(Pair("audio-latency", " 11025 "), Pair("content-length", "3"), Pair("cseq", "5"),
                            Pair("session", "1A2B;timeout=60")));
    // `consumed` covers head and body, so after the erase the buffer begins exactly at the second
    // status line.
    buffer.erase(buffer.begin(), buffer.begin() + parsed->consumed);
    EXPECT_EQ(RTSPResponse::parse(buffer)->response.code, 500);
}

TEST(RTSPRequest, ParsesARequestAReceiverSendsOnItsOwn) {
    const auto parsed = RTSPRequest::parse(
        bytes("POST /feedback RTSP/1.0\r\nCSeq: 9\r\nContent-Length: 2\r\n\r\nokRTSP/1.0 200 OK\r\n\r\n"));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->request.method, "POST");
    EXPECT_EQ(parsed->request.uri, "/feedback");
    EXPECT_EQ(text(parsed->request.body), "ok");
    // The head takes 25 + 9 + 19 + 2 = 55 bytes and the body 2; the reply that follows directly is
    // left alone.
    EXPECT_EQ(parsed->consumed, 57);
    EXPECT_FALSE(RTSPRequest::parse(bytes("RTSP/1.0 200 OK\r\n\r\n")));
    // Only one of the two announced body bytes is there, so the request is not complete yet.
    EXPECT_FALSE(RTSPRequest::parse(bytes("POST /feedback RTSP/1.0\r\nContent-Length: 2\r\n\r\no")));
}

TEST(RAOPMessages, SessionDescriptionEndsWithTheLatencyDigits) {
    // The first address goes into the `o=` line and the second into `c=`. The last line ends
    // without a line break, and 66150 frames are 1.5 s at 44100.
    EXPECT_EQ(RAOPMessages::announceSDP(3735928559u, "192.168.1.20", "192.168.1.30", 66150),
              "v=0\r\n"
              "o=iTunes 3735928559 0 IN IP4 192.168.1.20\r\n"
              "s=iTunes\r\n"
              "c=IN IP4 192.168.1.30\r\n"
              "t=0 0\r\n"
              "m=audio 0 RTP/AVP 96\r\n"
              "a=rtpmap:96 AppleLossless\r\n"
              "a=fmtp:96 352 0 16 40 10 14 2 255 0 0 44100\r\n"
              "a=min-latency:66150");
}

TEST(RAOPMessages, TransportOptionsByName) {
    // Pieces without "=" such as "unicast" are left out of the map.
    EXPECT_THAT(RAOPMessages::transportOptions(
                    "RTP/AVP/UDP;unicast;mode=record;server_port=6000;control_port=6001;timing_port=6002"),
                ElementsAre(Pair("control_port", "6001"), Pair("mode", "record"), Pair("server_port", "6000"),
                            Pair("timing_port", "6002")));
    EXPECT_TRUE(RAOPMessages::transportOptions("").empty());
    EXPECT_THAT(RAOPMessages::transportOptions("server_port="), ElementsAre(Pair("server_port", "")));
    // Empty pieces are skipped, the last value of a repeated name wins, and only the first "="
    // separates, so the value is "x=2".
    EXPECT_THAT(RAOPMessages::transportOptions(";;a=1;a=x=2;"), ElementsAre(Pair("a", "x=2")));
}

TEST(RAOPMessages, VolumeBodyHoldsTheReceiversRange) {
    // Values from −30 to 0 are kept, higher ones become 0, and lower ones become −144. NaN also
    // gives −144, so an undefined volume is silent and not loud. −7.25 lies exactly between two
    // tenths and goes to the even one, −7.2.
    const struct {
        double dB;
        const char* body;
    } cases[] = {
        {-20, "volume: -20.0"},
        {-30, "volume: -30.0"},
        {-30.05, "volume: -144.0"},
        {2.5, "volume: 0.0"},
        {-7.25, "volume: -7.2"},
        {-144, "volume: -144.0"},
        {std::numeric_limits<double>::quiet_NaN(), "volume: -144.0"},
        {-std::numeric_limits<double>::infinity(), "volume: -144.0"},
        {std::numeric_limits<double>::infinity(), "volume: 0.0"},
    };
    for (const auto& c : cases) EXPECT_EQ(RAOPMessages::volumeBody(c.dB), c.body) << c.dB;
}

TEST(RAOPMessages, AuthSetupBodyIsTheTypeByteAndAKey) {
    const auto& body = RAOPMessages::authSetupBody();
    // One type byte and 32 key bytes.
    ASSERT_EQ(body.size(), 33u);
    EXPECT_EQ(body[0], 0x01);
}

}  // namespace
}  // namespace fw
