// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/HardwareControl/DDCNative.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <iterator>
#include <system_error>

#include "FerrowaveCore/Logging/FWLog.hpp"
#include "Foundation/TextCompare.hpp"
#include "I2C/LinuxI2CBus.hpp"

namespace fw {

// Finds external displays through the kernel's connector directories and exchanges DDC/CI messages
// with them over I2C. The listing keeps a connector only if it is connected, its EDID yields a
// name, and its adapter is found and opens; the resulting Monitor carries the open bus. Requests
// are built as byte vectors, prefixed with the host's address and written to that bus. A reading
// takes two calls, requestVCP and then readVCPReply, and the caller has to keep the delay between
// them.
DDCEnvironment DDCEnvironment::system() {
    return {"/sys", [](const std::string& adapter) {
                std::string error;
                auto bus = LinuxI2CBus::open(adapter, &error);
                // Usually missing access: the udev rule in the program's resources grants it.
                if (!bus) FWLog::info(FWLog::Category::hw, "DDC: " + error);
                return bus;
            }};
}

namespace DDCNative {
namespace {

namespace fs = std::filesystem;

// "card0-HDMI-A-1": the connectors of external displays that carry sound.
bool isExternalConnector(std::string_view name) {
    // The first dash cuts off the card and the last one the number: "card0-HDMI-A-1" leaves
    // "HDMI-A". An internal panel such as "card0-eDP-1" leaves "eDP" and is refused.
    const auto dash = name.find('-');
    if (!name.starts_with("card") || dash == std::string_view::npos) return false;
    std::string_view rest = name.substr(dash + 1);
    const auto last = rest.rfind('-');
    if (last == std::string_view::npos) return false;
    const std::string_view kind = rest.substr(0, last);
    return kind == "HDMI-A" || kind == "HDMI-B" || kind == "DP";
}

std::string readText(const fs::path& file) {
    // A file that can't be opened reads as empty text, which the status check in monitors treats
    // as not connected.
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return trimmingWhitespace(text);
}

std::vector<std::uint8_t> readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool isAdapterName(const std::string& name) {
    // The size check refuses a bare "i2c-", since all_of is true for an empty range.
    if (!name.starts_with("i2c-") || name.size() == 4) return false;
    return std::all_of(name.begin() + 4, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The connector's display-cable bus: its "ddc" link, or for DisplayPort the AUX channel's adapter below it.
std::optional<std::string> adapterOf(const fs::path& connector) {
    std::error_code error;
    const fs::path link = fs::read_symlink(connector / "ddc", error);
    // Only the last part of the link's target counts, so a target ending in "/i2c-5" gives
    // "i2c-5".
    if (!error && isAdapterName(link.filename())) return link.filename().string();
    for (const auto& entry : fs::directory_iterator(connector, error))
        if (isAdapterName(entry.path().filename())) return entry.path().filename().string();
    return std::nullopt;
}

std::uint8_t checksum(std::uint8_t start, std::span<const std::uint8_t> bytes) {
    // XOR over the bytes, begun with a seed so that address bytes missing from the span can be
    // counted in.
    for (const auto b : bytes) start ^= b;
    return start;
}

}  // namespace

bool isAvailable(const DDCEnvironment& environment) {
    std::error_code error;
    return fs::is_directory(environment.sysfsRoot / "class/i2c-dev", error);
}

std::optional<EDIDIdentity> edidIdentity(std::span<const std::uint8_t> edid) {
    static constexpr std::array<std::uint8_t, 8> header = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    // The descriptors and serial bytes read below all lie within the first 128 bytes, so this
    // check covers every access.
    if (edid.size() < 128 || !std::equal(header.begin(), header.end(), edid.begin())) return std::nullopt;
    // Four 18-byte descriptors start at 54, 72, 90 and 108.
    for (std::size_t at = 54; at < 126; at += 18) {
        const auto descriptor = edid.subspan(at, 18);
        if (descriptor[0] != 0 || descriptor[1] != 0 || descriptor[3] != 0xFC) continue;
        // The name takes up to 13 characters from byte 5 and ends at a line feed; without one, the
        // whole field is used.
        std::string name(descriptor.begin() + 5, descriptor.end());
        name = trimmingWhitespace(name.substr(0, name.find('\n')));
        if (name.empty()) return std::nullopt;
        // Least significant byte first: 01 02 00 00 gives 513. The top byte is made unsigned
        // before its shift so that it can't run into the sign bit of an int.
        const std::uint32_t serial = edid[12] | (edid[13] << 8) | (edid[14] << 16) | (std::uint32_t{edid[15]} << 24);
        return EDIDIdentity{std::move(name), serial};
    }
    return std::nullopt;
}

std::vector<Monitor> monitors(const DDCEnvironment& environment) {
    std::vector<fs::path> connectors;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(environment.sysfsRoot / "class/drm", error))
        if (isExternalConnector(entry.path().filename().string())) connectors.push_back(entry.path());
    // Directory iteration has no defined order; sorting keeps the list stable between searches.
    std::sort(connectors.begin(), connectors.end(), [](const fs::path& a, const fs::path& b) {
        return numericCompare(a.filename().string(), b.filename().string()) < 0;
    });

    std::vector<Monitor> found;
    for (const auto& connector : connectors) {
        if (readText(connector / "status") != "connected") continue;
        const auto identity = edidIdentity(readBytes(connector / "edid"));
        const auto adapter = adapterOf(connector);
        // All three are needed: the identity for the key, the adapter for the bus, and a set
        // openBus function, as calling an empty one would throw.
        if (!identity || !adapter || !environment.openBus) continue;
        if (auto bus = environment.openBus(*adapter))
            found.push_back(Monitor{identity->productName + "#" + std::to_string(identity->serialNumber),
                                    identity->productName, std::move(bus)});
    }
    return found;
}

std::vector<std::uint8_t> getVCPRequest(std::uint8_t vcp) {
    std::vector<std::uint8_t> request = {0x82, 0x01, vcp};
    // The seed is 0x6E ^ 0x51 = 0x3F, which counts in both addresses although neither is in this
    // vector. For code 0x62 the request becomes 82 01 62 DE.
    request.push_back(checksum(replySource ^ dataAddress, request));
    return request;
}

std::vector<std::uint8_t> setVCPRequest(std::uint8_t vcp, int value) {
    const int v = std::clamp(value, 0, 65535);
    // The value goes high byte first: 300 is sent as 01 2C. The low bits of 0x84 count the four
    // bytes between it and the checksum.
    std::vector<std::uint8_t> request = {0x84, 0x03, vcp, static_cast<std::uint8_t>(v >> 8),
                                         static_cast<std::uint8_t>(v & 0xFF)};
    request.push_back(checksum(replySource ^ dataAddress, request));
    return request;
}

std::optional<VCPReading> parseVCPReply(std::span<const std::uint8_t> reply, std::uint8_t vcp) {
    // The length is tested first, so the indices up to 9 stay in range. Comparing the code refuses
    // a reply that belongs to another feature.
    if (reply.size() < 10 || reply[0] != replySource || reply[2] != 0x02 || reply[3] != 0x00 || reply[4] != vcp)
        return std::nullopt;
    // Both numbers are high byte first, maximum before current: 00 64 00 32 from byte 6 on means
    // 50 of 100.
    const VCPReading reading{.current = reply[8] * 256 + reply[9], .maximum = reply[6] * 256 + reply[7]};
    // DDCVolume divides by the maximum, so a zero must not get through.
    if (reading.maximum == 0) return std::nullopt;
    return reading;
}

namespace {

bool send(const Monitor& monitor, const std::vector<std::uint8_t>& request) {
    // On the wire the request follows the host's source address.
    std::vector<std::uint8_t> bytes{dataAddress};
    bytes.insert(bytes.end(), request.begin(), request.end());
    // A monitor without a bus counts as a failed send.
    return monitor.service && monitor.service->write(chipAddress, bytes);
}

}  // namespace

bool requestVCP(const Monitor& monitor, std::uint8_t vcp) { return send(monitor, getVCPRequest(vcp)); }

std::optional<VCPReading> readVCPReply(const Monitor& monitor, std::uint8_t vcp) {
    std::array<std::uint8_t, 12> reply{};
    if (!monitor.service || !monitor.service->read(chipAddress, reply)) return std::nullopt;
    return parseVCPReply(reply, vcp);
}

bool write(const Monitor& monitor, std::uint8_t vcp, int value) { return send(monitor, setVCPRequest(vcp, value)); }

}  // namespace DDCNative
}  // namespace fw
