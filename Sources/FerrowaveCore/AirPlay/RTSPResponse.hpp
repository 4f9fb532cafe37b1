// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace fw {

/// One RTSP reply of an AirPlay receiver.
struct RTSPResponse {
    std::int64_t code = 0;
    /// Header name in lower case → value as received.
    std::map<std::string, std::string> headers;
    /// Exactly as many bytes as the reply's Content-Length announced.
    std::vector<std::uint8_t> body;

    friend bool operator==(const RTSPResponse&, const RTSPResponse&) = default;

    struct Parsed;
    /// The reply at the front of `buffer` (everything received and not consumed yet) and how many bytes
    /// it took; nothing while the buffer does not yet begin with a complete, well-formed reply. Bytes
    /// after it belong to the next message.
    static std::optional<Parsed> parse(std::span<const std::uint8_t> buffer);

    /// The header's value, or nothing.
    std::optional<std::string> header(const std::string& lowercaseName) const;
};

struct RTSPResponse::Parsed {
    RTSPResponse response;
    std::int64_t consumed = 0;
};

}  // namespace fw
