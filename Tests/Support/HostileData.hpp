// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

/// Property lists and JSON texts made to break a reader: nested far too deep, referring to themselves,
/// or standing for far more values than they are bytes. Each is small enough to write quickly.
namespace fw::test {

inline constexpr std::size_t hostileDepth = 100'000;

/// Arrays within arrays, `depth` of them, as JSON text.
inline std::string deepJson(std::size_t depth = hostileDepth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

/// A binary property list whose objects each hold references to the next: `width` of them per array
/// (1: one chain `depth` deep; 2: a lattice that stands for 2^depth values), the last array empty.
/// `loop`: the last array refers back to the first instead.
inline std::vector<std::uint8_t> binaryPlistChain(std::size_t depth, unsigned width = 1, bool loop = false) {
    std::vector<std::uint8_t> bytes{'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    const auto put32 = [&bytes](std::uint64_t value) {
        for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    };
    const auto put64 = [&bytes](std::uint64_t value) {
        for (int shift = 56; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    };
    std::vector<std::uint64_t> offsets;
    for (std::size_t i = 0; i < depth; ++i) {
        offsets.push_back(bytes.size());
        const bool last = i + 1 == depth;
        if (last && !loop) {
            bytes.push_back(0xA0);
            continue;
        }
        bytes.push_back(static_cast<std::uint8_t>(0xA0 | width));
        for (unsigned w = 0; w < width; ++w) put32(last ? 0 : i + 1);
    }
    const std::uint64_t tableAt = bytes.size();
    for (const auto offset : offsets) put32(offset);
    bytes.insert(bytes.end(), 6, 0);
    bytes.push_back(4);  // offset size
    bytes.push_back(4);  // reference size
    put64(depth);
    put64(0);
    put64(tableAt);
    return bytes;
}

/// An XML property list: a dictionary whose key "x" holds arrays within arrays, `depth` of them.
inline std::string deepXMLPlist(std::size_t depth = hostileDepth) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>x</key>";
    for (std::size_t i = 0; i < depth; ++i) text += "<array>";
    for (std::size_t i = 0; i < depth; ++i) text += "</array>";
    return text + "</dict></plist>\n";
}

inline std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

/// A file of `bytes` that takes no room on the disk (a sparse file): a reader that takes it whole
/// fills its memory with zeros.
inline void writeSparseFile(const std::filesystem::path& file, std::uintmax_t bytes) {
    std::filesystem::create_directories(file.parent_path());
    { std::ofstream create(file, std::ios::binary | std::ios::trunc); }
    std::filesystem::resize_file(file, bytes);
}

/// How far `run` raised the process's peak resident memory above what it held before, in MiB (Linux:
/// the peak is reset through /proc/self/clear_refs first).
inline long peakMemoryGrowthMiB(const std::function<void()>& run) {
    const auto kibOf = [](std::string_view field) {
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);)
            if (line.starts_with(field)) return std::stol(line.substr(field.size()));
        return 0L;
    };
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = kibOf("VmRSS:");
    run();
    return (kibOf("VmHWM:") - before) / 1024;
}

}  // namespace fw::test
