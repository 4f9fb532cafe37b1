// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/Control/ControlHTTPParser.hpp"

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace fw::ControlHTTPParser {

namespace {

// Frames one request out of a growing byte buffer. The parser looks for the blank line that ends
// the head, checks the head's size and encoding, splits it into lines, reads the headers into a
// map, and lets Content-Length decide how many body bytes must follow. Until the end it works on
// views into the input; strings are copied for what the request keeps. No state survives a call,
// so an incomplete result means parsing starts over from the first byte next time.
ControlHTTPFailure failure(int status, const char* code, const char* message) {
    return ControlHTTPFailure{status, ControlErrorPayload{code, message}};
}

}  // namespace

// Takes the sequence length from the lead byte, gathers the payload bits of the bytes after it,
// and then judges the finished code point.
bool isValidUTF8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        std::uint32_t codePoint = 0;
        // C0 and C1 are left out because they could only begin overlong forms of ASCII; leads
        // above F4 would pass U+10FFFF.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            codePoint = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            codePoint = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            codePoint = lead & 0x07;
        } else {
            return false;
        }
        // Checked before the loop reads on, so a sequence cut off at the end of the text is
        // refused instead of read past.
        if (size - i < length) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const unsigned char next = bytes[i + k];
            if ((next & 0xC0) != 0x80) return false;
            // E2 82 AC starts as 2, becomes 0x82 and ends as 0x20AC.
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        // The lead byte alone does not rule out longer overlong forms: E0 80 AF decodes to 0x2F,
        // which fits in one byte.
        if ((length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000)) return false;
        if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

namespace {

/// The length of the white space (space, tab or another Unicode space separator) that starts `text`
/// at `at`, or 0.
std::size_t spaceAt(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
    const std::size_t left = text.size() - at;
    if (left == 0) return 0;
    if (byte(0) == ' ' || byte(0) == '\t') return 1;
    if (left >= 2 && byte(0) == 0xC2 && byte(1) == 0xA0) return 2;  // U+00A0
    if (left < 3) return 0;
    const unsigned a = byte(0), b = byte(1), c = byte(2);
    if (a == 0xE1 && b == 0x9A && c == 0x80) return 3;                 // U+1680
    // The third byte needs no lower bound: the head has passed isValidUTF8, so it is at least
    // 0x80.
    if (a == 0xE2 && b == 0x80 && (c <= 0x8A || c == 0xAF)) return 3;  // U+2000…U+200A, U+202F
    if (a == 0xE2 && b == 0x81 && c == 0x9F) return 3;                 // U+205F
    if (a == 0xE3 && b == 0x80 && c == 0x80) return 3;                 // U+3000
    return 0;
}

/// The length of the white space that ends `text`, or 0.
std::size_t spaceBefore(std::string_view text, std::size_t end) {
    // The spaces known to spaceAt are one to three bytes long. A candidate counts only if it
    // reaches exactly to the end, so part of a longer character is not cut off.
    for (std::size_t length = 1; length <= 3 && length <= end; ++length)
        if (spaceAt(text.substr(0, end), end - length) == length) return length;
    return 0;
}

std::string_view trimmed(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end)
        if (const std::size_t n = spaceAt(text.substr(0, end), begin)) begin += n;
        else break;
    while (end > begin)
        if (const std::size_t n = spaceBefore(text.substr(0, end), end); n && end - n >= begin) end -= n;
        else break;
    return text.substr(begin, end - begin);
}

// Changes A to Z only, whatever the locale; bytes of multi-byte characters stay as they are.
std::string asciiLower(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return result;
}

std::string asciiUpper(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return result;
}

/// An optional sign followed by decimal digits only, within the signed 64-bit range.
std::optional<std::int64_t> decimalInteger(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    // Accumulated as a negative number, which reaches the range's low end.
    std::int64_t value = 0;
    constexpr std::int64_t low = std::numeric_limits<std::int64_t>::min();
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const int digit = c - '0';
        // Tests the next step before taking it, since signed overflow is undefined. At
        // -922337203685477580 a digit 8 still fits and lands exactly on the low end; a digit 9 is
        // refused.
        if (value < (low + digit) / 10) return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // The low end has no positive counterpart, so negating it would overflow.
        if (value == low) return std::nullopt;
        return -value;
    }
    return value;
}

// Keeps empty pieces and returns at least one piece even for empty text, which is why the caller
// may take the front without a check.
std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t found = text.find(separator, start);
        if (found == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, found - start));
        start = found + separator.size();
    }
}

}  // namespace

ControlHTTPParseResult parse(std::string_view input) {
    const std::size_t headEnd = input.find("\r\n\r\n");
    // A head past the limit is refused alike whether its end came in the same read or never will, so
    // that the answer does not depend on how the bytes arrived.
    if (headEnd == std::string_view::npos ? input.size() > maxHeadBytes : headEnd > maxHeadBytes)
        return failure(431, "headers_too_large", "Request headers are too large.");
    if (headEnd == std::string_view::npos) return ControlHTTPIncomplete{};
    const std::string_view head = input.substr(0, headEnd);
    if (!isValidUTF8(head)) return failure(400, "invalid_request", "Malformed HTTP headers.");

    const std::vector<std::string_view> lines = split(head, "\r\n");
    std::vector<std::string_view> words;
    // Dropping empty pieces makes a run of spaces count as one separator.
    for (std::string_view word : split(lines.front(), " "))
        if (!word.empty()) words.push_back(word);
    if (words.size() != 3 || !words[2].starts_with("HTTP/1."))
        return failure(400, "invalid_request", "Malformed HTTP request line.");

    ControlHTTPRequest request;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (line.empty()) continue;
        // Only the first colon separates, so a value such as "localhost:80" stays whole.
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) return failure(400, "invalid_request", "Malformed HTTP header.");
        std::string name = asciiLower(trimmed(line.substr(0, colon)));
        // A repeated name is refused, not merged: two Content-Length lines would leave the body's
        // end ambiguous. Names are already lower-cased, so "Host" and "HOST" collide.
        if (name.empty() || request.headers.contains(name))
            return failure(400, "invalid_request", "Duplicate or empty HTTP header.");
        request.headers.emplace(std::move(name), std::string(trimmed(line.substr(colon + 1))));
    }

    // Must come before the length is read: without this refusal the chunks would be taken for the
    // next request.
    if (request.header("transfer-encoding"))
        return failure(400, "unsupported_transfer_encoding", "Chunked requests are not supported.");
    std::size_t bodyLength = 0;
    if (const std::string* lengthText = request.header("content-length")) {
        const auto length = decimalInteger(*lengthText);
        if (!length || *length < 0) return failure(400, "invalid_request", "Invalid Content-Length.");
        // Bounded before the cast, which also keeps the sum below from overflowing. 65536 passes,
        // 65537 does not.
        if (*length > static_cast<std::int64_t>(maxBodyBytes))
            return failure(413, "body_too_large", "Request body is too large.");
        bodyLength = static_cast<std::size_t>(*length);
    }
    // Skips the four bytes of the blank line: a head of 100 bytes with Content-Length 5 has its
    // body at 104 and needs 109 bytes in all.
    const std::size_t bodyStart = headEnd + 4;
    if (input.size() < bodyStart + bodyLength) return ControlHTTPIncomplete{};

    request.method = asciiUpper(words[0]);
    request.path = std::string(words[1]);
    request.body = std::string(input.substr(bodyStart, bodyLength));
    request.rest = std::string(input.substr(bodyStart + bodyLength));
    // HTTP/1.1 stays open unless the header says "close" in any letter case; other accepted
    // versions close even if they ask for keep-alive.
    if (words[2] == "HTTP/1.1") {
        const std::string* connection = request.header("connection");
        request.keepAlive = !connection || asciiLower(*connection) != "close";
    } else {
        request.keepAlive = false;
    }
    return request;
}

}  // namespace fw::ControlHTTPParser
