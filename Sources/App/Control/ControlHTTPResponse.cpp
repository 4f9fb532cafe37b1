// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/Control/ControlHTTPResponse.hpp"

namespace fw {

// Turns an answer into the bytes that go out on the connection. The message is built from a copy
// of the headers, so the response itself stays unchanged and can be written again with another
// keep-alive choice. The framing headers are computed here, and the status line takes its phrase
// from this table.
const char* ControlHTTPResponse::reason(int status) {
    switch (status) {
        case 200: return "OK";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 409: return "Conflict";
        case 413: return "Payload Too Large";
        case 415: return "Unsupported Media Type";
        case 422: return "Unprocessable Content";
        case 431: return "Request Header Fields Too Large";
        case 503: return "Service Unavailable";
        default: return "Internal Server Error";
    }
}

std::string ControlHTTPResponse::bytes(bool keepAlive) const {
    // std::map orders by byte value, which is the case-sensitive order the header block needs.
    std::map<std::string, std::string> all = headers;
    // Assigned after the copy, so these three replace entries the caller set under the same
    // spelling. The length counts bytes, not characters.
    all["Content-Length"] = std::to_string(body.size());
    all["Connection"] = keepAlive ? "keep-alive" : "close";
    all["Cache-Control"] = "no-store";

    std::string message;
    // Only a capacity hint; longer headers make the string grow.
    message.reserve(160 + body.size());
    message += "HTTP/1.1 ";
    message += std::to_string(status);
    message += ' ';
    message += reason(status);
    message += "\r\n";
    for (const auto& [name, value] : all) {
        message += name;
        message += ": ";
        message += value;
        message += "\r\n";
    }
    message += "\r\n";
    message += body;
    return message;
}

}  // namespace fw
