// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/AirPlay/RTSPHead.hpp"

#include <algorithm>
#include <string_view>

#include "FerrowaveCore/AirPlay/DecimalText.hpp"

namespace fw {
namespace {

// Cuts the head off the front of a byte buffer and splits it into a first line and a header map.
// read finds the empty line, has isUTF8 check what stands before it, then walks the lines and
// stores the header names through lowercasedASCII. contentLength looks its key up in that
// lower-case form, so it relies on the map having been filled that way. No state is kept between
// calls: a caller with an incomplete head tries again with the longer buffer.
constexpr std::string_view kCRLF = "\r\n";

bool isUTF8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        std::uint32_t point = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            point = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            point = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            point = lead & 0x07;
        } else {
            return false;
        }
        // i + extra is the index of the last continuation byte, so a sequence may end exactly with
        // the text: size 3, i = 1 and extra = 1 give 2, which passes.
        if (i + extra >= text.size()) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            point = (point << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values beyond Unicode are not UTF-8.
        static constexpr std::uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
        // The bytes C0 80 decode to 0, below kLeast[1] = 0x80, and are refused here although their
        // bit patterns fit.
        if (point < kLeast[extra] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

std::string lowercasedASCII(std::string_view text) {
    std::string out(text);
    // Bytes of multi-byte characters lie outside A to Z and pass unchanged, and no locale has a
    // say.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return out;
}

}  // namespace

std::optional<RTSPHead> RTSPHead::read(std::span<const std::uint8_t> buffer) {
    const std::string_view bytes(reinterpret_cast<const char*>(buffer.data()), buffer.size());
    const std::size_t end = bytes.find("\r\n\r\n");
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view head = bytes.substr(0, end);
    if (!isUTF8(head)) return std::nullopt;

    RTSPHead result;
    result.length = end + 4;
    std::size_t start = 0;
    for (bool first = true;; first = false) {
        // The head was cut before its closing CR LF CR LF, so its last line has no line end; not
        // finding one is what ends the loop.
        const std::size_t lineEnd = head.find(kCRLF, start);
        const std::string_view line =
            head.substr(start, lineEnd == std::string_view::npos ? head.npos : lineEnd - start);
        if (first) {
            result.firstLine = std::string(line);
        } else if (const std::size_t colon = line.find(": "); colon != std::string_view::npos) {
            // Only the first ": " splits the line, so a value may itself contain that pair.
            result.headers[lowercasedASCII(line.substr(0, colon))] = std::string(line.substr(colon + 2));
        }
        if (lineEnd == std::string_view::npos) break;
        start = lineEnd + kCRLF.size();
    }
    return result;
}

std::size_t RTSPHead::contentLength() const {
    const auto found = headers.find("content-length");
    if (found == headers.end()) return 0;
    const auto value = parseDecimal(found->second);
    // A negative length is read as none rather than rejected: the reply's head is still good.
    return value && *value > 0 ? static_cast<std::size_t>(*value) : 0;
}

}  // namespace fw
