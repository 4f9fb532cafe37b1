// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "I2C/I2CBus.hpp"

namespace fw {

/// Where external displays are found and how their display-cable buses are opened: the kernel's DRM
/// connectors and their EDID under a sysfs root, and i2c-dev buses by adapter name ("i2c-5").
struct DDCEnvironment {
    std::filesystem::path sysfsRoot;
    std::function<std::shared_ptr<I2CBus>(const std::string& adapter)> openBus;

    /// The running system: /sys and /dev/i2c-N.
    static DDCEnvironment system();
};

/// Access to external displays over DDC/CI, the command protocol on the display cable's I2C bus:
/// listing the displays that can be talked to and reading and writing one VCP feature of one display.
/// Stateless. Thread: any; a display's bus one at a time.
namespace DDCNative {

/// The display's DDC/CI address (7 bits), the host's source address the data starts with, and the
/// display's address a reply starts with.
inline constexpr std::uint8_t chipAddress = 0x37;
inline constexpr std::uint8_t dataAddress = 0x51;
inline constexpr std::uint8_t replySource = 0x6E;

/// One external display that can be talked to.
struct Monitor {
    /// "<product name>#<serial number>" (serial 0 when the display reports none).
    std::string key;
    std::string name;
    /// Its display cable's bus.
    std::shared_ptr<I2CBus> service;
};

struct VCPReading {
    int current = 0;
    int maximum = 0;

    friend bool operator==(const VCPReading&, const VCPReading&) = default;
};

/// Whether the system can talk to displays at all (the i2c-dev interface is there).
bool isAvailable(const DDCEnvironment& environment);

/// The connected HDMI and DisplayPort displays whose EDID names them and whose bus opens, in connector
/// order (card, then kind, then number).
std::vector<Monitor> monitors(const DDCEnvironment& environment);

/// The product name (descriptor 0xFC) and serial number (bytes 12–15) of an EDID; none when it is not an
/// EDID or names no product.
struct EDIDIdentity {
    std::string productName;
    std::uint32_t serialNumber = 0;
};
std::optional<EDIDIdentity> edidIdentity(std::span<const std::uint8_t> edid);

/// The Get VCP Feature request ("length, opcode, code, checksum") and the Set VCP Feature request with
/// the value held to 0…65535, as they follow the data address on the wire.
std::vector<std::uint8_t> getVCPRequest(std::uint8_t vcp);
std::vector<std::uint8_t> setVCPRequest(std::uint8_t vcp, int value);
/// The reading in a 12-byte Get VCP Feature reply; none unless it is the display's reply without error
/// for this code, with a maximum above 0.
std::optional<VCPReading> parseVCPReply(std::span<const std::uint8_t> reply, std::uint8_t vcp);

/// How long a display needs between a Get request and its reply.
inline constexpr auto replyDelay = std::chrono::milliseconds(50);

/// Sends the Get request; true when the bus took it. The reply can be read replyDelay later.
bool requestVCP(const Monitor& monitor, std::uint8_t vcp);
/// Reads and checks the reply to a Get request.
std::optional<VCPReading> readVCPReply(const Monitor& monitor, std::uint8_t vcp);
/// Sends the Set request; true when the bus took it (the display does not acknowledge: read back).
bool write(const Monitor& monitor, std::uint8_t vcp, int value);

}  // namespace DDCNative
}  // namespace fw
