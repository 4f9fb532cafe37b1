// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

namespace fw {

/// A hook for the end-to-end test of what a stop saves while the main queue is stuck (a long import, a
/// slow disk, a debugger): with FERROWAVE_TEST_HOLD_SIGNAL set, the signal SIGRTMIN holds the main queue
/// from the task it then reaches there on, for the rest of the process, and the log says so when the
/// hold begins. Without the variable nothing is installed.
namespace MainQueueHoldHook {

/// Installs the hook when the environment asks for it. Thread: main, once, before the event loop.
void installFromEnvironment();

}  // namespace MainQueueHoldHook
}  // namespace fw
