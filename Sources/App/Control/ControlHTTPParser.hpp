// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <variant>

#include "App/Control/ControlErrorPayload.hpp"

namespace fw {

/// One HTTP/1.1 request framed out of a connection's bytes.
struct ControlHTTPRequest {
    /// The request line's first word, upper-cased.
    std::string method;
    /// The request line's second word exactly as sent, query included, not decoded.
    std::string path;
    /// Lower-cased, trimmed names (unique) to trimmed values.
    std::map<std::string, std::string> headers;
    /// Exactly Content-Length bytes.
    std::string body;
    /// The connection may stay open after the answer.
    bool keepAlive = false;
    /// Bytes after this request's body: the start of the next request, or nothing.
    std::string rest;

    /// The header's value, or null.
    const std::string* header(const std::string& name) const {
        const auto found = headers.find(name);
        return found == headers.end() ? nullptr : &found->second;
    }
};

/// The input can never become a valid request: answer `status` with `error` and close.
struct ControlHTTPFailure {
    int status = 400;
    ControlErrorPayload error;

    friend bool operator==(const ControlHTTPFailure&, const ControlHTTPFailure&) = default;
};

/// The input is a valid beginning; more bytes are needed.
struct ControlHTTPIncomplete {
    friend bool operator==(const ControlHTTPIncomplete&, const ControlHTTPIncomplete&) = default;
};

using ControlHTTPParseResult = std::variant<ControlHTTPRequest, ControlHTTPFailure, ControlHTTPIncomplete>;

/// HTTP/1.1 framing of the control API's requests, over bytes only: no sockets, no state, no side
/// effects, so it can be called again with the grown buffer each time bytes arrive. Only bodies framed
/// by Content-Length are taken.
/// Thread: any.
namespace ControlHTTPParser {

/// Largest request head (request line and header lines, without the blank line), inclusive.
inline constexpr std::size_t maxHeadBytes = 16384;
/// Largest body, inclusive.
inline constexpr std::size_t maxBodyBytes = 65536;

/// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUTF8(std::string_view text);

/// One complete request at the start of `input`, the failure to answer, or "incomplete".
ControlHTTPParseResult parse(std::string_view input);

}  // namespace ControlHTTPParser

}  // namespace fw
