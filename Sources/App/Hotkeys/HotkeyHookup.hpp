// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include "App/Hotkeys/HotkeyAction.hpp"
#include "App/Hotkeys/HotkeyBinding.hpp"

namespace fw {

class DevicesStore;

/// How the global hot keys reach the device store: the registry hands pressed actions and card keys
/// to the store (held without keeping it alive), registers the stored bindings and tells the store an
/// action's binding. The default registers nothing and reads the stored bindings.
/// Thread: main queue.
class HotkeyHookup {
public:
    virtual ~HotkeyHookup() = default;

    /// Sends actions and card keys to `devices` from now on, then registers the bindings for the first time.
    virtual void connect(DevicesStore& devices) { (void)devices; }

    /// The action's binding (its target and step), or its default.
    virtual HotkeyBinding binding(HotkeyAction action);

    static HotkeyHookup& none() {
        static HotkeyHookup hookup;
        return hookup;
    }
};

}  // namespace fw
