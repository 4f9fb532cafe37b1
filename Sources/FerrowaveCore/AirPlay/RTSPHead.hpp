// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>

namespace fw {

/// The head of an RTSP message cut from the front of a byte stream: its first line and its headers
/// (names in lower case, values as received, a later line replacing an earlier one). Shared by the
/// reply parser and the request parser.
struct RTSPHead {
    std::string firstLine;
    std::map<std::string, std::string> headers;
    /// Bytes from the start of the buffer to the end of the empty line.
    std::size_t length = 0;

    /// Nothing until the buffer holds CR LF CR LF, or when what comes before it is not UTF-8.
    static std::optional<RTSPHead> read(std::span<const std::uint8_t> buffer);

    /// "content-length" as a decimal number; 0 when missing, unreadable or negative.
    std::size_t contentLength() const;
};

}  // namespace fw
