// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/PlistValue.hpp"

/// The companion driver as every back end serves it: its identity, the devices its configuration list
/// asks for, and how the audio server finds its bundle. Pure functions. Thread: any.
namespace fw::CompanionDriver {

inline constexpr std::string_view bundleID = "design.kelvane.ferrowave.driver";
inline constexpr std::string_view clockDeviceUID = "Ferrowave16ch_UID";
inline constexpr std::string_view clockDeviceName = "Ferrowave 16ch";
inline constexpr std::size_t maxDevices = 7;
/// The most a driver's Info.plist or configuration file is read to: they hold a few hundred bytes.
inline constexpr std::size_t maxFileBytes = std::size_t{1} << 20;
inline constexpr std::uint32_t channels = 16;

struct Device {
    std::string uid;
    std::string name;
    friend bool operator==(const Device&, const Device&) = default;
};

/// The first entries of "devices" that carry a uid and a name, without the clock's uid and repeats;
/// anything malformed is passed over, as a driver must not fall over on a bad configuration.
std::vector<Device> devices(const PlistValue& configuration);

/// An installed driver bundle: its version as its Contents/Info.plist states it.
struct Bundle {
    std::optional<std::string> version;
};

/// The first bundle "<name>.driver" of the folder, by name, that declares itself the driver; anything
/// else there is not the server's to load.
std::optional<Bundle> findBundle(const std::filesystem::path& folder);

}  // namespace fw::CompanionDriver
