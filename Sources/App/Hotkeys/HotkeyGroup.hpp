// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "App/Hotkeys/HotkeyAction.hpp"

namespace fw {

/// The groups the shortcut settings list the actions in, in this order; the raw value is the case name.
enum class HotkeyGroup { microphone, output, device };

inline constexpr std::array<HotkeyGroup, 3> allHotkeyGroups{HotkeyGroup::microphone, HotkeyGroup::output,
                                                            HotkeyGroup::device};

std::string_view toRaw(HotkeyGroup group);
/// The group with exactly this raw value, or nothing.
std::optional<HotkeyGroup> hotkeyGroupFromRaw(std::string_view raw);

/// "Mikrofon", "Ausgabe" or "Gerät" in the current language.
std::string title(HotkeyGroup group);
/// The group's actions in the actions' order.
std::span<const HotkeyAction> actions(HotkeyGroup group);

}  // namespace fw
