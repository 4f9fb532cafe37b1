// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/AirPlay/RAOPMessages.hpp"

#include <fmt/format.h>

#include <cmath>

namespace fw::RAOPMessages {

const std::vector<std::uint8_t>& authSetupBody() {
    // Receivers that ask for this step only check that a key arrives; the sender goes on whatever
    // they answer, so one fixed key serves every session.
    static const std::vector<std::uint8_t> body = {
        0x01, 0xE1, 0x25, 0x11, 0xEB, 0x86, 0x44, 0xC3, 0x03, 0x42, 0x35, 0xA2, 0xE0, 0x48, 0x5E, 0x67, 0xC4,
        0x30, 0xD1, 0xEA, 0xDC, 0x72, 0x50, 0x52, 0xFB, 0xC1, 0xC9, 0x39, 0x51, 0xC2, 0x38, 0x7F, 0xFD};
    return body;
}

std::string announceSDP(std::uint32_t sessionID, std::string_view localIP, std::string_view remoteIP,
                        std::uint32_t latency) {
    return fmt::format(
        "v=0\r\n"
        "o=iTunes {} 0 IN IP4 {}\r\n"
        "s=iTunes\r\n"
        "c=IN IP4 {}\r\n"
        "t=0 0\r\n"
        "m=audio 0 RTP/AVP 96\r\n"
        "a=rtpmap:96 AppleLossless\r\n"
        "a=fmtp:96 352 0 16 40 10 14 2 255 0 0 44100\r\n"
        "a=min-latency:{}",
        sessionID, localIP, remoteIP, latency);
}

std::map<std::string, std::string> transportOptions(std::string_view header) {
    std::map<std::string, std::string> options;
    while (!header.empty()) {
        const std::size_t end = header.find(';');
        const std::string_view piece = header.substr(0, end);
        header.remove_prefix(end == std::string_view::npos ? header.size() : end + 1);
        const std::size_t equals = piece.find('=');
        if (equals == std::string_view::npos) continue;
        options[std::string(piece.substr(0, equals))] = std::string(piece.substr(equals + 1));
    }
    return options;
}

std::string volumeBody(double dB) {
    // Not a number would reach the receiver as "nan", which it cannot read: it is silence instead.
    const double clamped = std::isnan(dB) ? -144.0 : dB > 0 ? 0.0 : dB < -30 ? -144.0 : dB;
    return fmt::format("volume: {:.1f}", clamped);
}

}  // namespace fw::RAOPMessages
