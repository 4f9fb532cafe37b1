// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Windows/MenuBarPresence.hpp"

namespace fw {

// Keeps the panel's open flag, stored before isOpenChanged fires, so a listener asking isOpen gets
// the new value.
MenuBarPresence& MenuBarPresence::shared() {
    static MenuBarPresence presence;
    return presence;
}

void MenuBarPresence::setOpen(bool open) {
    if (open == isOpen_) return;
    isOpen_ = open;
    isOpenChanged(open);
}

}  // namespace fw
