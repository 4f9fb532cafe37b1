// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <string>
#include <string_view>

#include "App/Control/ControlHTTPParser.hpp"

namespace fw::test {

/// What must hold for any input of the control server's parser; the violation, or "" when none.
/// Shared by the fuzz target and the corpus replay of the unit tests.
inline std::string controlHTTPParserViolation(std::string_view input) {
    const ControlHTTPParseResult result = ControlHTTPParser::parse(input);
    if (!(ControlHTTPParser::parse(input).index() == result.index())) return "a second parse differs";
    // A head past the limit, ended or not, is refused as too large, never taken nor waited on.
    const std::size_t headEnd = input.find("\r\n\r\n");
    const std::size_t headSeen = headEnd == std::string_view::npos ? input.size() : headEnd;
    if (headSeen > ControlHTTPParser::maxHeadBytes) {
        const auto* failure = std::get_if<ControlHTTPFailure>(&result);
        return failure && failure->status == 431 ? "" : "a head past the limit is not refused as too large";
    }
    if (std::holds_alternative<ControlHTTPIncomplete>(result)) return "";
    if (const auto* failure = std::get_if<ControlHTTPFailure>(&result)) {
        if (failure->status == 431) return "a head within the limit refused as too large";
        if (failure->status != 400 && failure->status != 413) return "unknown status";
        if (failure->error.code.empty() || failure->error.message.empty()) return "empty failure";
        return "";
    }
    const auto& request = std::get<ControlHTTPRequest>(result);
    const std::size_t head = headEnd;
    if (head == std::string_view::npos) return "a request without a head";
    if (request.body.size() > ControlHTTPParser::maxBodyBytes) return "a body beyond the limit";
    if (head + 4 + request.body.size() + request.rest.size() != input.size()) return "bytes lost or invented";
    if (input.substr(head + 4, request.body.size()) != request.body) return "the body is not the input's";
    if (!input.ends_with(request.rest)) return "rest is not the input's end";
    for (const char c : request.method)
        if (c >= 'a' && c <= 'z') return "method not upper-cased";
    for (const auto& [name, value] : request.headers) {
        if (name.empty()) return "empty header name";
        for (const char c : name)
            if (c >= 'A' && c <= 'Z') return "header name not lower-cased";
    }
    if (request.method.empty() || request.path.empty()) return "empty request line word";
    return "";
}

}  // namespace fw::test
