// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/Hotkeys/HotkeyHookup.hpp"

#include "App/Hotkeys/HotkeyDefaults.hpp"

namespace fw {

HotkeyBinding HotkeyHookup::binding(HotkeyAction action) { return HotkeyDefaults::loadBindings().at(action); }

}  // namespace fw
