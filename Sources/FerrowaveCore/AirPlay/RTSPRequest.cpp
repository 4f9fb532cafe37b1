// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/AirPlay/RTSPRequest.hpp"

#include <string_view>

#include "FerrowaveCore/AirPlay/RTSPHead.hpp"

namespace fw {

// Turns a request into wire bytes and reads one back from the front of a buffer. encode builds the
// head as text and appends the body. parse takes the head from RTSPHead::read, splits the request
// line and fills a Parsed only once the announced body has arrived in full.
std::vector<std::uint8_t> RTSPRequest::encode() const {
    auto lines = headers;
    // Works on the copy, so the request stays as it is; an entry the caller made under this name
    // gives way to the real body size.
    if (!body.empty()) lines["Content-Length"] = std::to_string(body.size());
    std::string head = method + " " + uri + " RTSP/1.0\r\n";
    // std::map orders by bytes, which for UTF-8 names is their code-point order.
    for (const auto& [name, value] : lines) head += name + ": " + value + "\r\n";
    head += "\r\n";
    std::vector<std::uint8_t> out(head.begin(), head.end());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::optional<RTSPRequest::Parsed> RTSPRequest::parse(std::span<const std::uint8_t> buffer) {
    auto head = RTSPHead::read(buffer);
    if (!head) return std::nullopt;
    // "METHOD uri RTSP/1.0"
    const std::string_view line = head->firstLine;
    const std::size_t methodEnd = line.find(' ');
    // Searching from the end leaves any further spaces to the uri. In "POST /a RTSP/1.0" the two
    // positions are 4 and 7; a line with a single space gives the same position twice and is
    // refused.
    const std::size_t uriEnd = line.rfind(' ');
    if (methodEnd == 0 || methodEnd == std::string_view::npos || uriEnd == methodEnd ||
        !line.substr(uriEnd + 1).starts_with("RTSP/"))
        return std::nullopt;
    // Has to be read before the headers are moved out of head below.
    const std::size_t bodyLength = head->contentLength();
    if (buffer.size() - head->length < bodyLength) return std::nullopt;
    Parsed parsed;
    parsed.request.method = std::string(line.substr(0, methodEnd));
    parsed.request.uri = std::string(line.substr(methodEnd + 1, uriEnd - methodEnd - 1));
    parsed.request.headers = std::move(head->headers);
    const auto body = buffer.subspan(head->length, bodyLength);
    parsed.request.body.assign(body.begin(), body.end());
    parsed.consumed = static_cast<std::int64_t>(head->length + bodyLength);
    return parsed;
}

}  // namespace fw
