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
    if (std::holds_alternative<ControlHTTPIncomplete>(result)) {
        if (input.size() > ControlHTTPParser::maxHeadBytes && input.find("\r\n\r\n") == std::string_view::npos)
            return "an endless head is incomplete";
        return "";
    }
    if (const auto* failure = std::get_if<ControlHTTPFailure>(&result)) {
        if (failure->status != 400 && failure->status != 413 && failure->status != 431) return "unknown status";
        if (failure->error.code.empty() || failure->error.message.empty()) return "empty failure";
        return "";
    }
    const auto& request = std::get<ControlHTTPRequest>(result);
    const std::size_t head = input.find("\r\n\r\n");
    if (head == std::string_view::npos || head > ControlHTTPParser::maxHeadBytes) return "a request without a head";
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
