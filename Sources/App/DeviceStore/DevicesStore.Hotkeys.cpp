// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/DeviceStore/DevicesStore.hpp"

#include "App/Hotkeys/HotkeyHookup.hpp"
#include "App/PatchRuntime/GraphStore.hpp"

namespace fw {

void DevicesStore::perform(HotkeyAction action, bool pressed) {
    // The user's binding, or the action's default, as the hot keys know it now.
    const HotkeyBinding binding = services_.hotkeys.binding(action);
    PatchHotkeys::perform(action, pressed, binding, devices_, selected(), holdSnapshot_);
}

void DevicesStore::performCard(const HotkeyCard& card) {
    PatchHotkeys::performCard(card, devices_);
}

bool DevicesStore::cardExists(const HotkeyCard& card) const {
    return PatchHotkeys::cardExists(card, devices_);
}

bool DevicesStore::hardwareSourcesMuted() const {
    return PatchHotkeys::hardwareSourcesMuted(devices_);
}

void DevicesStore::toggleHardwareMute() {
    PatchHotkeys::toggleHardwareMute(devices_);
}

GraphStore* DevicesStore::activeDevice() const {
    return PatchHotkeys::activeDevice(devices_, selected());
}

}  // namespace fw
