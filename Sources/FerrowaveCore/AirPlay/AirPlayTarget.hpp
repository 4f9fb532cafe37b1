// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <optional>
#include <string>
#include <string_view>

/// The endpoint uids that name AirPlay receivers in a patch: "airplay:" followed by the receiver's
/// device id.
namespace fw::AirPlayTarget {

inline constexpr std::string_view uidPrefix = "airplay:";

inline std::string uid(std::string_view deviceID) {
    return std::string(uidPrefix) + std::string(deviceID);
}

/// The device id of an AirPlay uid; nothing for other uids and for "airplay:" alone.
inline std::optional<std::string> deviceID(std::string_view uid) {
    if (!uid.starts_with(uidPrefix) || uid.size() == uidPrefix.size()) return std::nullopt;
    return std::string(uid.substr(uidPrefix.size()));
}

inline bool isUID(std::string_view uid) {
    return uid.starts_with(uidPrefix);
}

/// A receiver volume of 0…1 in the receiver's decibels: 0…1 spans −30…0 dB; 0, less, or not a number is
/// the receiver's mute value −144.
inline double volumeDB(float linear) {
    if (!(linear > 0)) return -144;
    if (linear >= 1) return 0;
    return 30.0 * linear - 30.0;
}

}  // namespace fw::AirPlayTarget
