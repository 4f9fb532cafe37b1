// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

namespace fw {

class DevicesStore;

/// How the global hot keys reach the device store: the registry hands pressed actions and card keys
/// to the store (held without keeping it alive) and registers the stored bindings. The default
/// registers nothing.
/// Thread: main queue.
class HotkeyHookup {
public:
    virtual ~HotkeyHookup() = default;

    /// Sends actions and card keys to `devices` from now on, then registers the bindings for the first time.
    virtual void connect(DevicesStore& devices) { (void)devices; }

    static HotkeyHookup& none() {
        static HotkeyHookup hookup;
        return hookup;
    }
};

}  // namespace fw
