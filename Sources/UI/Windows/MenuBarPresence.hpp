// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include "Foundation/Signal.hpp"

namespace fw {

/// Whether the menu-bar panel is open. Only the panel writes it; meters keep running for the open
/// panel while no window is visible, and the debug report lists it.
/// Thread: main queue.
class MenuBarPresence {
public:
    static MenuBarPresence& shared();

    bool isOpen() const noexcept { return isOpen_; }
    /// Notifies only a real change.
    void setOpen(bool open);
    Signal<bool> isOpenChanged;

private:
    bool isOpen_ = false;
};

}  // namespace fw
