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

/// One RTSP/1.0 request as the AirPlay sender writes it.
struct RTSPRequest {
    std::string method;
    /// Written unchanged.
    std::string uri;
    /// Header name → value; names keep their case and go on the wire sorted by code point.
    std::map<std::string, std::string> headers;
    std::vector<std::uint8_t> body;

    friend bool operator==(const RTSPRequest&, const RTSPRequest&) = default;

    /// The request as it goes on the wire: the request line, the headers (with "Content-Length" when
    /// the body is not empty), an empty line, the body.
    std::vector<std::uint8_t> encode() const;

    struct Parsed;
    /// A complete request at the front of `buffer` (a receiver may send one on its own), with header
    /// names in lower case; nothing when the buffer does not begin with one.
    static std::optional<Parsed> parse(std::span<const std::uint8_t> buffer);
};

struct RTSPRequest::Parsed {
    RTSPRequest request;
    std::int64_t consumed = 0;
};

}  // namespace fw
