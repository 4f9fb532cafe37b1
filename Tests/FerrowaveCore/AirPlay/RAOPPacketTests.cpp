// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "FerrowaveCore/AirPlay/NTP.hpp"
#include "FerrowaveCore/AirPlay/RAOPPacket.hpp"

namespace fw {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Bytes = std::vector<std::uint8_t>;

// Checks the bytes that the RAOP packet builders put on the wire and the 64-bit NTP timestamps
// that go into them. Each test passes fixed inputs to static functions, so no socket or clock
// takes part. An audio packet is a 12-byte header followed by the frame from `alacRaw`, while sync
// and timing packets carry NTP values with whole seconds in the upper 32 bits and the fraction in
// the lower 32.
TEST(RAOPPacket, AudioPacketCarriesItsHeaderAndOneEscapeFrame) {
    const std::vector<std::int16_t> silence(704, 0);
    const Bytes payload = RAOPPacket::alacRaw(silence);
    // 55 header bits, 704 × 16 sample bits and 3 closing one-bits make 11322 bits, which round up
    // to 1416 bytes.
    ASSERT_EQ(payload.size(), 1416u);
    const Bytes first = RAOPPacket::audio(65535, 0x01020304, 0xA1B2C3D4, true, payload);
    // The sequence number wraps from 65535 to 0, and the RTP time moves on by 0x160 = 352, the
    // stereo frames in 704 samples.
    const Bytes next =
        RAOPPacket::audio(static_cast<std::uint16_t>(65535 + 1), 0x01020464, 0xA1B2C3D4, false, payload);
    ASSERT_EQ(first.size(), 1428u);
    EXPECT_THAT(Bytes(first.begin(), first.begin() + 12),
                ElementsAre(0x80, 0xE0, 0xFF, 0xFF, 0x01, 0x02, 0x03, 0x04, 0xA1, 0xB2, 0xC3, 0xD4));
    // Without the first-packet flag the second byte loses its top bit: 0xE0 becomes 0x60.
    EXPECT_THAT(Bytes(next.begin(), next.begin() + 4), ElementsAre(0x80, 0x60, 0x00, 0x00));
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), first.begin() + 12));
}

TEST(RAOPPacket, EscapeFrameLayout) {
    EXPECT_THAT(RAOPPacket::alacRaw({}), ElementsAre(0x20, 0x00, 0x12, 0x00, 0x00, 0x00, 0x01, 0xC0));

    const Bytes zeros = RAOPPacket::alacRaw(std::vector<std::int16_t>(704, 0));
    // The frame count ends one bit before the samples do start, so 352 appears shifted left by
    // one: 704 = 0x02C0.
    EXPECT_THAT(Bytes(zeros.begin(), zeros.begin() + 7),
                ElementsAre(0x20, 0x00, 0x12, 0x00, 0x00, 0x02, 0xC0));
    EXPECT_TRUE(std::all_of(zeros.begin() + 7, zeros.end() - 2, [](std::uint8_t b) { return b == 0; }));
    EXPECT_THAT(Bytes(zeros.end() - 2, zeros.end()), ElementsAre(0x01, 0xC0));

    // Samples start at bit 55: the seventh byte's lowest bit is the first sample's sign.
    std::vector<std::int16_t> samples(704, 0);
    samples[0] = -2;      // 0xFFFE
    samples[1] = 0x1234;  // follows at bit 71
    const Bytes frame = RAOPPacket::alacRaw(samples);
    // 0xFFFE puts one bit into 0xC1, eight into 0xFF and seven into 0xFC; 0x1234 then fills the
    // last bit of 0xFC, all of 0x24 and the top seven bits of 0x68.
    EXPECT_THAT(Bytes(frame.begin() + 6, frame.begin() + 11), ElementsAre(0xC1, 0xFF, 0xFC, 0x24, 0x68));
}

TEST(RAOPPacket, SyncPacketCountsFramesSentAndWraps) {
    const std::uint64_t ntp = 0x83AA7E80'80000000ull;
    // Bytes 4 to 7 hold the position less the latency, 55125 − 11025 = 44100 = 0xAC44; the last
    // four hold the full 55125 = 0xD755.
    EXPECT_THAT(RAOPPacket::sync(true, 11025 + 44100, ntp, 11025),
                ElementsAre(0x90, 0xD4, 0x00, 0x07, 0x00, 0x00, 0xAC, 0x44, 0x83, 0xAA, 0x7E, 0x80, 0x80,
                            0x00, 0x00, 0x00, 0x00, 0x00, 0xD7, 0x55));
    const Bytes later = RAOPPacket::sync(false, 100, 0, 66150);
    EXPECT_EQ(later[0], 0x80);
    // 100 − 66150 modulo 2³² = 0xFFFEFDFE
    EXPECT_THAT(Bytes(later.begin() + 4, later.begin() + 8), ElementsAre(0xFF, 0xFE, 0xFD, 0xFE));
}

TEST(RAOPPacket, AnswersOnlyTimingRequests) {
    Bytes request(32, 0);
    request[0] = 0x80;
    request[1] = 0xD2;  // marker and type 82
    // The request's bytes 24 to 31 must come back as the reply's bytes 8 to 15.
    for (int i = 0; i < 8; ++i) request[24 + i] = static_cast<std::uint8_t>(0x10 + i);
    const auto reply = RAOPPacket::timingReply(request, 0x0102030405060708ull, 0x0102030405060A0Bull);
    ASSERT_TRUE(reply);
    EXPECT_THAT(*reply, ElementsAre(0x80, 0xD3, 0x00, 0x07, 0, 0, 0, 0, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15,
                                    0x16, 0x17, 1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 0x0A, 0x0B));

    request[0] = 0x42;  // whatever the first byte, it is copied
    request[1] = 0x52;
    EXPECT_EQ(RAOPPacket::timingReply(request, 1, 1)->at(0), 0x42);
    request[1] = 0x53;
    EXPECT_FALSE(RAOPPacket::timingReply(request, 1, 1));
    request[1] = 0x52;
    EXPECT_FALSE(RAOPPacket::timingReply(Bytes(request.begin(), request.end() - 1), 1, 1));
}

TEST(RAOPPacket, ControlTypeDropsTheMarker) {
    EXPECT_EQ(RAOPPacket::controlType(Bytes{0x80}), std::nullopt);
    EXPECT_EQ(RAOPPacket::controlType(Bytes{0x80, 0xD5}), 0x55);
    EXPECT_EQ(RAOPPacket::controlType(Bytes{0x80, 0x54, 0}), 0x54);
}

TEST(NTP, TimestampsAndDurations) {
    EXPECT_EQ(NTP::duration(44100, 44100), 1ull << 32);
    EXPECT_EQ(NTP::duration(22050, 44100), 1ull << 31);
    // 2³² / 44100 is 97391.55, so the expected 97391 shows that the fraction is cut off, not
    // rounded.
    EXPECT_EQ(NTP::duration(441000 + 1, 44100), (10ull << 32) + (1ull << 32) / 44100);
    EXPECT_EQ(NTP::fromWallTime(WallTime{} + std::chrono::milliseconds(500)),
              (2208988800ull << 32) + (1ull << 31));
    // Seconds wrap modulo 2³² (the NTP era of 2036).
    const WallTime era =
        WallTime{} + std::chrono::seconds(4294967296ll - 2208988800ll) + std::chrono::seconds(3);
    EXPECT_EQ(NTP::fromWallTime(era), 3ull << 32);
    EXPECT_EQ(NTP::parts(0x0000000A'80000000ull), (NTP::Parts{10, 0x80000000u}));
}

}  // namespace
}  // namespace fw
