// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/AirPlay/RAOPPacket.hpp"

#include <algorithm>

namespace fw::RAOPPacket {
namespace {

// Lays out the session's datagrams by appending fields in wire order, and checks the ones that
// come in. The put functions split a value into its high and low half down to single bytes, so the
// result is big-endian on any host. alacRaw() packs samples bit by bit into the payload that
// audio() puts behind its header. Nothing is kept between calls.
void put16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    put16(out, static_cast<std::uint16_t>(value >> 16));
    put16(out, static_cast<std::uint16_t>(value));
}

void put64(std::vector<std::uint8_t>& out, std::uint64_t value) {
    put32(out, static_cast<std::uint32_t>(value >> 32));
    put32(out, static_cast<std::uint32_t>(value));
}

constexpr std::uint8_t kTimingRequestType = 0x52;

/// Packs fields into bytes, most significant bit first.
class BitWriter {
public:
    explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}

    void put(std::uint32_t value, unsigned bits) {
        // The mask keeps stray high bits out of neighbouring fields. At most 7 bits are left over
        // from earlier calls, so a 32-bit field needs 39 of the 64 bits; older bits, already
        // written, shift out at the top.
        accumulator_ = (accumulator_ << bits) | (value & ((1ull << bits) - 1));
        pending_ += bits;
        while (pending_ >= 8) {
            out_.push_back(static_cast<std::uint8_t>(accumulator_ >> (pending_ - 8)));
            pending_ -= 8;
        }
    }

    void padToByte() {
        if (pending_ > 0) put(0, 8 - pending_);
    }

private:
    std::vector<std::uint8_t>& out_;
    std::uint64_t accumulator_ = 0;
    unsigned pending_ = 0;
};

}  // namespace

std::vector<std::uint8_t> audio(std::uint16_t seq, std::uint32_t timestamp, std::uint32_t ssrc, bool first,
                                std::span<const std::uint8_t> payload) {
    std::vector<std::uint8_t> packet;
    packet.reserve(12 + payload.size());
    packet.push_back(0x80);
    // 0x60 is type 96; the marker bit 0x80 makes it 0xE0.
    packet.push_back(first ? 0xE0 : 0x60);
    put16(packet, seq);
    put32(packet, timestamp);
    put32(packet, ssrc);
    packet.insert(packet.end(), payload.begin(), payload.end());
    return packet;
}

std::vector<std::uint8_t> sync(bool first, std::uint32_t rtpTime, std::uint64_t ntp, std::uint32_t latency) {
    std::vector<std::uint8_t> packet;
    packet.reserve(20);
    packet.push_back(first ? 0x90 : 0x80);
    packet.push_back(0xD4);
    put16(packet, 0x0007);
    // Unsigned on purpose, to wrap near the start: 1000 − 11025 gives 4294957271.
    put32(packet, rtpTime - latency);
    put64(packet, ntp);
    put32(packet, rtpTime);
    return packet;
}

std::optional<std::vector<std::uint8_t>> timingReply(std::span<const std::uint8_t> request,
                                                     std::uint64_t received, std::uint64_t sent) {
    // The size check comes first because bytes up to 31 are read below. Without its marker bit,
    // 0xD2 matches 0x52.
    if (request.size() < 32 || (request[1] & 0x7F) != kTimingRequestType) return std::nullopt;
    std::vector<std::uint8_t> reply;
    reply.reserve(32);
    reply.push_back(request[0]);
    reply.push_back(0xD3);
    put16(reply, 0x0007);
    put32(reply, 0);
    // The request's last 8 bytes go back unchanged, as bytes 8 to 15 of the reply.
    reply.insert(reply.end(), request.begin() + 24, request.begin() + 32);
    put64(reply, received);
    put64(reply, sent);
    return reply;
}

std::optional<std::uint8_t> controlType(std::span<const std::uint8_t> datagram) {
    if (datagram.size() < 2) return std::nullopt;
    return static_cast<std::uint8_t>(datagram[1] & 0x7F);
}

std::vector<std::uint8_t> alacRaw(std::span<const std::int16_t> samples) {
    std::vector<std::uint8_t> frame;
    // Exact: the fields around the samples take 58 bits, padded to 8 bytes. 704 samples give 1416
    // bytes.
    frame.reserve(2 * samples.size() + 8);
    BitWriter bits(frame);
    bits.put(1, 3);   // channel pair element
    bits.put(0, 4);   // element instance tag
    bits.put(0, 12);  // unused
    bits.put(1, 1);   // the frame length follows
    bits.put(0, 2);   // no bytes shifted
    bits.put(1, 1);   // escape: samples stored as they are
    // Counts frames, not samples: 704 interleaved samples are 352 stereo frames.
    bits.put(static_cast<std::uint32_t>(samples.size() / 2), 32);
    for (const std::int16_t sample : samples) bits.put(static_cast<std::uint16_t>(sample), 16);
    bits.put(7, 3);  // end of frame
    bits.padToByte();
    return frame;
}

}  // namespace fw::RAOPPacket
