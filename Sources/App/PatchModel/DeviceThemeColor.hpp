// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace fw {

/// The colour keys of a patch. Which colour each stands for is the user interface's palette; a patch
/// stores the raw value and keeps one it does not know as read.
enum class DeviceThemeColor { teal, violet, blue, green, gold, orange, red, pink, cyan, lime };

/// Every key in order: new patches take them in turn.
inline constexpr std::array<DeviceThemeColor, 10> allDeviceThemeColors{
    DeviceThemeColor::teal,   DeviceThemeColor::violet, DeviceThemeColor::blue, DeviceThemeColor::green,
    DeviceThemeColor::gold,   DeviceThemeColor::orange, DeviceThemeColor::red,  DeviceThemeColor::pink,
    DeviceThemeColor::cyan,   DeviceThemeColor::lime,
};

std::string_view toRaw(DeviceThemeColor color);
/// The key with exactly this raw value ("teal", not "Teal"), or nothing.
std::optional<DeviceThemeColor> deviceThemeColorFromRaw(std::string_view raw);

}  // namespace fw
