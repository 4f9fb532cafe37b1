// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/HardwareDSP/ShureMV7Codec.hpp"

#include <algorithm>

#include "FerrowaveCore/HardwareDSP/MV7Protocol.hpp"

namespace fw::ShureMV7Codec {
namespace {

// Packs a command into a fixed-size, zero-filled report and splits the text of a received one into
// trimmed lines. In both directions the zeros mark where the text ends, unless it fills the whole
// report. The line feed is missing from isSpace because lines has already split there.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

std::vector<std::uint8_t> report(std::string_view command) {
    std::vector<std::uint8_t> bytes(MV7Protocol::reportSize, 0);
    std::copy_n(command.begin(), std::min<std::size_t>(command.size(), bytes.size()), bytes.begin());
    return bytes;
}

std::vector<std::string> lines(std::span<const std::uint8_t> report) {
    const auto end = std::find(report.begin(), report.end(), std::uint8_t{0});
    if (std::any_of(report.begin(), end, [](std::uint8_t byte) { return byte > 127; })) return {};

    std::vector<std::string> result;
    auto start = report.begin();
    while (start != end) {
        const auto lineEnd = std::find(start, end, std::uint8_t{'\n'});
        auto first = start;
        auto last = lineEnd;
        while (first != last && isSpace(static_cast<char>(*first))) ++first;
        while (last != first && isSpace(static_cast<char>(*(last - 1)))) --last;
        if (first != last) result.emplace_back(first, last);
        // Without a further line feed, start must land exactly on end; one step more would pass it
        // and the loop would not stop.
        start = lineEnd == end ? end : lineEnd + 1;
    }
    return result;
}

}  // namespace fw::ShureMV7Codec
