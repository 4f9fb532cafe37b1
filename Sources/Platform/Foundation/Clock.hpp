// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include "Foundation/Time.hpp"

/// The one time source of the program. In the running program it reads the machine's clocks; once
/// virtual time is active (tests, see VirtualTime.hpp) both readings move only when a test advances them.
namespace fw::Clock {

/// Monotonic now. Thread: any (real time safe: one relaxed atomic load or a vDSO clock read).
MonoTime now() noexcept;

/// Wall-clock now. Thread: any (real time safe).
WallTime wallNow() noexcept;

/// Whether time is virtual. Thread: any.
bool isVirtual() noexcept;

}  // namespace fw::Clock
