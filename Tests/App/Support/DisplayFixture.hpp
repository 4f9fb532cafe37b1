// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "App/HardwareControl/DDCNative.hpp"
#include "Foundation/Clock.hpp"
#include "I2C/I2CBus.hpp"
#include "Support/TestEnvironment.hpp"

namespace fw::test {

/// A monitor on the far end of a display cable that speaks DDC/CI: it keeps its speaker volume (VCP
/// 0x62), checks every request's checksum, answers a Get request only when asked at least 40 ms after
/// it, and can stop answering or vanish from its bus.
class SimulatedMonitor final : public I2CBus {
public:
    int current = 30;
    int maximum = 100;
    bool answers = true;
    /// Every transfer fails, as when the monitor is unplugged or asleep.
    bool gone = false;
    /// Readings given before the real value, one per reply (a monitor still settling).
    std::deque<DDCNative::VCPReading> scriptedReadings;

    /// The values of the Set requests received, and how many Get requests.
    std::vector<int> writes;
    std::vector<MonoTime> writeTimes;
    int requests = 0;

    bool write(std::uint8_t address, std::span<const std::uint8_t> bytes) override {
        if (gone || address != 0x37 || bytes.size() < 2 || bytes[0] != 0x51) return false;
        std::uint8_t sum = 0x6E;
        for (const auto b : bytes) sum ^= b;
        if (sum != 0) return true;  // taken by the bus, ignored by the display
        if (bytes[1] == 0x82 && bytes.size() == 5 && bytes[2] == 0x01) {
            ++requests;
            requested_ = bytes[3];
            requestedAt_ = Clock::now();
        } else if (bytes[1] == 0x84 && bytes.size() == 7 && bytes[2] == 0x03 && bytes[3] == 0x62) {
            current = std::min(bytes[4] * 256 + bytes[5], maximum);
            writes.push_back(bytes[4] * 256 + bytes[5]);
            writeTimes.push_back(Clock::now());
        }
        return true;
    }

    bool read(std::uint8_t address, std::span<std::uint8_t> buffer) override {
        if (gone || address != 0x37 || !answers) return false;
        std::fill(buffer.begin(), buffer.end(), 0);
        // Too early, or nothing asked: the display has nothing to say yet.
        if (!requested_ || Clock::now() - requestedAt_ < std::chrono::milliseconds(40)) return true;
        DDCNative::VCPReading reading{current, maximum};
        if (!scriptedReadings.empty()) {
            reading = scriptedReadings.front();
            scriptedReadings.pop_front();
        }
        const std::uint8_t reply[] = {0x6E, 0x88, 0x02, 0x00, *requested_, 0x00,
                                      static_cast<std::uint8_t>(reading.maximum >> 8),
                                      static_cast<std::uint8_t>(reading.maximum & 0xFF),
                                      static_cast<std::uint8_t>(reading.current >> 8),
                                      static_cast<std::uint8_t>(reading.current & 0xFF)};
        std::copy(std::begin(reply), std::end(reply), buffer.begin());
        std::uint8_t sum = 0x50;
        for (const auto b : reply) sum ^= b;
        buffer[10] = sum;
        requested_.reset();
        return true;
    }

private:
    std::optional<std::uint8_t> requested_;
    MonoTime requestedAt_{};
};

/// An EDID of 128 bytes naming the product (descriptor 0xFC) and carrying a serial number.
inline std::vector<std::uint8_t> edid(const std::string& productName, std::uint32_t serial = 0) {
    std::vector<std::uint8_t> bytes(128, 0);
    const std::uint8_t header[] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    std::copy(std::begin(header), std::end(header), bytes.begin());
    for (int i = 0; i < 4; ++i) bytes[12 + i] = static_cast<std::uint8_t>(serial >> (8 * i));
    // A range-limits descriptor first, then the name.
    bytes[54 + 3] = 0xFD;
    std::uint8_t* name = &bytes[72];
    name[3] = 0xFC;
    std::string text = productName.substr(0, 13);
    if (text.size() < 13) text += '\n';
    text.resize(13, ' ');
    std::copy(text.begin(), text.end(), name + 5);
    return bytes;
}

/// The kernel's view of a machine's displays, in a folder: DRM connectors with their status, EDID and
/// display-cable bus, and the i2c-dev class; each bus answered by a simulated monitor.
class DisplayFixture {
public:
    DisplayFixture() : root_(testHome() / "sys") {
        std::filesystem::create_directories(root_ / "class/drm");
        std::filesystem::create_directories(root_ / "class/i2c-dev");
    }

    /// A connector ("card0-HDMI-A-1") with a display on bus `adapter` ("i2c-5"), reached through the
    /// connector's "ddc" link or, as DisplayPort's AUX channel, a bus folder below it.
    std::shared_ptr<SimulatedMonitor> connect(const std::string& connector, const std::vector<std::uint8_t>& edidBytes,
                                              const std::string& adapter, bool viaLink = true,
                                              const std::string& status = "connected") {
        const auto dir = root_ / "class/drm" / connector;
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "status") << status << "\n";
        std::ofstream(dir / "edid", std::ios::binary).write(reinterpret_cast<const char*>(edidBytes.data()),
                                                            static_cast<std::streamsize>(edidBytes.size()));
        if (viaLink) {
            std::filesystem::create_directories(root_ / "devices" / adapter);
            std::filesystem::create_directory_symlink(root_ / "devices" / adapter, dir / "ddc");
        } else {
            std::filesystem::create_directories(dir / adapter);
        }
        auto monitor = std::make_shared<SimulatedMonitor>();
        buses_[adapter] = monitor;
        return monitor;
    }

    void disconnect(const std::string& connector) { std::filesystem::remove_all(root_ / "class/drm" / connector); }
    void removeI2CDev() { std::filesystem::remove_all(root_ / "class/i2c-dev"); }

    DDCEnvironment environment() {
        return {root_, [this](const std::string& adapter) -> std::shared_ptr<I2CBus> {
                    ++opened;
                    const auto found = buses_.find(adapter);
                    return found == buses_.end() ? nullptr : found->second;
                }};
    }

    /// Buses opened so far (one per display found by a search).
    int opened = 0;

private:
    std::filesystem::path root_;
    std::map<std::string, std::shared_ptr<SimulatedMonitor>> buses_;
};

}  // namespace fw::test
