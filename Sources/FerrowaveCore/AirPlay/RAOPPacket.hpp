// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

/// The UDP datagrams of an AirPlay session, byte by byte (every field big-endian): audio packets to
/// the receiver's audio port, sync packets to its control port, replies to its timing requests. Pure
/// functions; callable from any thread.
namespace fw::RAOPPacket {

/// RTP header (version 2, type 96, marker on the first packet of a stream) and `payload`.
std::vector<std::uint8_t> audio(std::uint16_t seq, std::uint32_t timestamp, std::uint32_t ssrc, bool first,
                                std::span<const std::uint8_t> payload);

/// The 20-byte sync packet: the stream position (`rtpTime` − `latency`, wrapping), the NTP time at
/// which the frame of `rtpTime` is due, and `rtpTime`.
std::vector<std::uint8_t> sync(bool first, std::uint32_t rtpTime, std::uint64_t ntp, std::uint32_t latency);

/// The 32-byte reply to a timing request (at least 32 bytes, type 82), stamped with the NTP times the
/// request arrived and the reply leaves; nothing for any other datagram.
std::optional<std::vector<std::uint8_t>> timingReply(std::span<const std::uint8_t> request,
                                                     std::uint64_t received, std::uint64_t sent);

/// The payload type of a control datagram (byte 1 without the marker bit); nothing below 2 bytes.
std::optional<std::uint8_t> controlType(std::span<const std::uint8_t> datagram);

inline constexpr std::uint8_t retransmitRequestType = 0x55;

/// One Apple Lossless frame in escape mode: the interleaved 16-bit samples stored uncompressed.
std::vector<std::uint8_t> alacRaw(std::span<const std::int16_t> samples);

}  // namespace fw::RAOPPacket
