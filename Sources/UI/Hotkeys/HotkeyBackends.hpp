// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <memory>

#include "Hotkeys/HotkeyBackend.hpp"

/// Which of the desktop's ways to global hot keys the program takes.
namespace fw::HotkeyBackends {

/// The desktop portal's global shortcuts when the session's portal offers them, else the X server's
/// key grabs when one answers, else none (every combination is then refused); the choice is logged.
/// Returns at once: the portal's answer comes later, and registrations made meanwhile are kept and
/// handed to the back end chosen then. Thread: GUI thread, at start.
std::unique_ptr<HotkeyBackend> choose();

}  // namespace fw::HotkeyBackends
