// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/AirPlay/RTSPResponse.hpp"

#include <string_view>

#include "FerrowaveCore/AirPlay/DecimalText.hpp"
#include "FerrowaveCore/AirPlay/RTSPHead.hpp"

namespace fw {

// Reads one reply from the front of a receive buffer and looks up its headers. parse gets the head
// from RTSPHead::read, takes protocol and code from the status line and fills a Parsed only when
// the whole body is there. consumed covers head and body, so the caller can drop that many bytes
// and parse again. header compares names exactly, which works because parse stores them in lower
// case.
std::optional<RTSPResponse::Parsed> RTSPResponse::parse(std::span<const std::uint8_t> buffer) {
    auto head = RTSPHead::read(buffer);
    if (!head) return std::nullopt;

    // The status line: "RTSP/1.0 200 OK"; the reason phrase is not read.
    std::string_view status = head->firstLine;
    std::string_view pieces[2];
    int found = 0;
    // Runs of spaces count as one separator, and a line of fewer than two words leaves found below
    // 2.
    while (found < 2 && !status.empty()) {
        const std::size_t start = status.find_first_not_of(' ');
        if (start == std::string_view::npos) break;
        status.remove_prefix(start);
        const std::size_t end = status.find(' ');
        pieces[found++] = status.substr(0, end);
        status.remove_prefix(end == std::string_view::npos ? status.size() : end);
    }
    if (found < 2 || !pieces[0].starts_with("RTSP/")) return std::nullopt;
    const auto code = parseDecimal(pieces[1]);
    if (!code) return std::nullopt;

    const std::size_t bodyLength = head->contentLength();
    // The head lies inside the buffer, so the subtraction cannot wrap, whereas adding a huge
    // announced length to head->length could.
    if (buffer.size() - head->length < bodyLength) return std::nullopt;
    Parsed parsed;
    parsed.response.code = *code;
    parsed.response.headers = std::move(head->headers);
    const auto body = buffer.subspan(head->length, bodyLength);
    parsed.response.body.assign(body.begin(), body.end());
    parsed.consumed = static_cast<std::int64_t>(head->length + bodyLength);
    return parsed;
}

std::optional<std::string> RTSPResponse::header(const std::string& lowercaseName) const {
    const auto found = headers.find(lowercaseName);
    if (found == headers.end()) return std::nullopt;
    return found->second;
}

}  // namespace fw
