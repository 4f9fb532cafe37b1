// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/PatchModel/DeviceThemeColor.hpp"

namespace fw {

// Converts theme colour keys to and from their raw text, with this switch as the only list of
// names: reading tries each key of allDeviceThemeColors against it.
std::string_view toRaw(DeviceThemeColor color) {
    switch (color) {
        case DeviceThemeColor::teal: return "teal";
        case DeviceThemeColor::violet: return "violet";
        case DeviceThemeColor::blue: return "blue";
        case DeviceThemeColor::green: return "green";
        case DeviceThemeColor::gold: return "gold";
        case DeviceThemeColor::orange: return "orange";
        case DeviceThemeColor::red: return "red";
        case DeviceThemeColor::pink: return "pink";
        case DeviceThemeColor::cyan: return "cyan";
        case DeviceThemeColor::lime: return "lime";
    }
    // Reached only by a value outside the enumerators.
    return {};
}

std::optional<DeviceThemeColor> deviceThemeColorFromRaw(std::string_view raw) {
    // A key absent from the array could be written but not read back.
    for (DeviceThemeColor color : allDeviceThemeColors)
        if (toRaw(color) == raw) return color;
    return std::nullopt;
}

}  // namespace fw
