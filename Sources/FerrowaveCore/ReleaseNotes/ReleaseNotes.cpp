// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/ReleaseNotes/ReleaseNotes.hpp"

#include <algorithm>

#include "Foundation/TextCompare.hpp"

namespace fw {
namespace {

// The byte length of the newline character at the start of `text`, or 0: LF, VT, FF, CR, NEL,
// LINE SEPARATOR and PARAGRAPH SEPARATOR, each a break of its own.
std::size_t newlineLength(std::string_view text) {
    // Reads the first byte unchecked, so the text must not be empty; lines() calls this only while
    // bytes remain.
    const auto c = static_cast<unsigned char>(text[0]);
    if (c >= 0x0A && c <= 0x0D) return 1;
    if (text.starts_with("\xC2\x85")) return 2;
    if (text.starts_with("\xE2\x80\xA8") || text.starts_with("\xE2\x80\xA9")) return 3;
    return 0;
}

// The views point into `text`, which must outlive them. The result has at least one element:
// "a\r\nb" gives "a", "" and "b", and a trailing newline gives a last empty line.
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> result;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (const std::size_t n = newlineLength(text.substr(i)); n > 0) {
            result.push_back(text.substr(start, i - start));
            i += n;
            start = i;
        } else {
            ++i;
        }
    }
    result.push_back(text.substr(start));
    return result;
}

std::string_view trimmed(std::string_view line) {
    const auto first = line.find_first_not_of(" \t");
    if (first == line.npos) return {};
    return line.substr(first, line.find_last_not_of(" \t") - first + 1);
}

// Empty parts are dropped, so "1..2" gives "1" and "2". When no separator is left, `end` is the
// name's size, and the next start lies past it and ends the loop.
std::vector<std::string_view> nonEmptyParts(std::string_view name, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find(separator, start), name.size());
        if (end > start) parts.push_back(name.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

}  // namespace

ReleaseNotes ReleaseNotes::parse(std::string_view text, std::string version) {
    ReleaseNotes notes{std::move(version), {}};
    std::string paragraph;
    const auto endParagraph = [&] {
        if (paragraph.empty()) return;
        notes.blocks.push_back({Block::Kind::paragraph, std::move(paragraph)});
        // A moved-from string has an unspecified value; clearing it makes the emptiness tests hold
        // for the next paragraph.
        paragraph.clear();
    };
    for (std::string_view raw : lines(text)) {
        // Trimming comes before the marker tests, so indented markers count, while a bare "- "
        // shrinks to "-" and is read as paragraph text.
        const std::string_view line = trimmed(raw);
        if (line.empty()) {
            endParagraph();
        } else if (line.starts_with("## ")) {
            endParagraph();
            notes.blocks.push_back({Block::Kind::heading, std::string(line.substr(3))});
        } else if (line.starts_with("# ")) {
            endParagraph();  // the document's title is not shown
        } else if (line.starts_with("- ") || line.starts_with("* ")) {
            endParagraph();
            notes.blocks.push_back({Block::Kind::bullet, std::string(line.substr(2))});
        } else {
            if (!paragraph.empty()) paragraph += ' ';
            paragraph += line;
        }
    }
    // Text that ends without an empty line still has its last paragraph open here.
    endParagraph();
    return notes;
}

std::optional<std::string> ReleaseNotes::newestVersion(const std::vector<std::string>& fileNames) {
    std::optional<std::string> newest;
    for (const std::string& name : fileNames) {
        const auto parts = nonEmptyParts(name, '.');
        if (parts.size() <= 2 || parts.back() != "md") continue;
        std::string version(parts[0]);
        // The last two parts are language and ending and are left out: "1.10.0.de.md" has five
        // parts, so i takes 1 and 2 and yields "1.10.0". "3.de.md" skips the loop and yields "3".
        for (std::size_t i = 1; i + 2 < parts.size(); ++i) (version += '.') += parts[i];
        // The strict comparison keeps the first of equal versions, such as the same release in two
        // languages.
        if (!newest || numericCompare(*newest, version) < 0) newest = std::move(version);
    }
    return newest;
}

}  // namespace fw
