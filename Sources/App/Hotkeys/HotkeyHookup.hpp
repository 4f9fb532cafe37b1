// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <functional>

#include "App/Hotkeys/HotkeyAction.hpp"
#include "App/Hotkeys/HotkeyBinding.hpp"
#include "App/Hotkeys/HotkeyCard.hpp"

namespace fw {

/// How the global hot keys reach the device store: the registry hands pressed actions and card keys
/// to the store's handlers, registers the stored bindings and tells the store an action's binding. The
/// default registers nothing and reads the stored bindings.
/// Thread: main queue.
class HotkeyHookup {
public:
    /// What a press does; the device store's handlers hold it without keeping it alive.
    struct Handlers {
        /// (action, pressed): hold actions on press and release, every other action on press only.
        std::function<void(HotkeyAction, bool)> action;
        std::function<void(const HotkeyCard&)> card;
    };

    virtual ~HotkeyHookup() = default;

    /// Sends actions and card keys to `handlers` from now on, then registers the bindings for the first time.
    virtual void connect(Handlers handlers) { (void)handlers; }

    /// The action's binding (its target and step), or its default.
    virtual HotkeyBinding binding(HotkeyAction action);

    static HotkeyHookup& none() {
        static HotkeyHookup hookup;
        return hookup;
    }
};

}  // namespace fw
