// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

/// The texts of an AirPlay session's RTSP connection that are not the request framing itself. Pure
/// functions; callable from any thread.
namespace fw::RAOPMessages {

inline constexpr std::string_view userAgent = "AirPlay/550.10";

/// The 33-byte body of "POST /auth-setup": the type byte 1 and a fixed 32-byte public key.
const std::vector<std::uint8_t>& authSetupBody();

/// The session description of ANNOUNCE: uncompressed ALAC, 44.1 kHz stereo in 352-frame packets.
/// Lines end in CR LF except the last, which ends with the latency digits.
std::string announceSDP(std::uint32_t sessionID, std::string_view localIP, std::string_view remoteIP,
                        std::uint32_t latency);

/// The "name=value" options of a Transport header; pieces without "=" are skipped, a later name
/// replaces an earlier one.
std::map<std::string, std::string> transportOptions(std::string_view header);

/// "volume: <dB>" with one decimal: above 0 becomes 0, below −30 (or not a number) the mute value −144.
std::string volumeBody(double dB);

}  // namespace fw::RAOPMessages
