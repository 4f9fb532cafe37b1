// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/HardwareDSP/USBLocation.hpp"

#include <charconv>
#include <vector>

namespace fw::USBLocation {
namespace {

// Turns a kernel device path into one 64-bit number for the physical USB port. locationID walks
// the path component by component, and usbDevice accepts a component only if it reads as a bus, a
// dash and dotted ports, each checked by number. The last accepted component supplies the bytes of
// the result. Everything works on views into the caller's text and keeps no state between calls.
std::optional<int> number(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first non-digit without an error, so the end check is what rejects
    // "2:1".
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 1 || value > 255)
        return std::nullopt;
    return value;
}

// "1-3.2" → bus 1, ports 3 and 2; anything else (an interface "1-3.2:1.0", "usb1", "card2") → none.
std::optional<std::vector<int>> usbDevice(std::string_view name) {
    const auto dash = name.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    const auto bus = number(name.substr(0, dash));
    if (!bus) return std::nullopt;
    std::vector<int> parts{*bus};
    std::string_view ports = name.substr(dash + 1);
    while (true) {
        const auto dot = ports.find('.');
        const auto port = number(ports.substr(0, dot));
        if (!port) return std::nullopt;
        parts.push_back(*port);
        if (dot == std::string_view::npos) break;
        ports.remove_prefix(dot + 1);
    }
    // The bus and seven ports fill the eight bytes of the id; a ninth part would give locationID a
    // negative shift.
    if (parts.size() > 8) return std::nullopt;
    return parts;
}

}  // namespace

std::optional<std::uint64_t> locationID(std::string_view sysfsPath) {
    std::optional<std::vector<int>> found;
    while (!sysfsPath.empty()) {
        const auto slash = sysfsPath.find('/');
        // A later match replaces an earlier one, so the device wins over the hubs above it.
        if (auto device = usbDevice(sysfsPath.substr(0, slash))) found = std::move(device);
        if (slash == std::string_view::npos) break;
        sysfsPath.remove_prefix(slash + 1);
    }
    if (!found) return std::nullopt;
    std::uint64_t id = 0;
    int shift = 56;
    for (const int part : *found) {
        // "1-3.2" gives 0x0103020000000000. Parts are never 0, so a zero byte marks the end of the
        // port chain.
        id |= static_cast<std::uint64_t>(part) << shift;
        shift -= 8;
    }
    return id;
}

}  // namespace fw::USBLocation
