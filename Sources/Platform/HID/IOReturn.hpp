// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>

namespace fw {

/// Status codes of HID calls, with the numbers the program's failure texts show.
using IOReturn = std::int32_t;

namespace IOReturnCode {
inline constexpr IOReturn success = 0;
inline constexpr IOReturn error = static_cast<IOReturn>(0xE00002BC);
inline constexpr IOReturn noDevice = static_cast<IOReturn>(0xE00002C0);
inline constexpr IOReturn exclusiveAccess = static_cast<IOReturn>(0xE00002C5);
inline constexpr IOReturn unsupported = static_cast<IOReturn>(0xE00002C7);
inline constexpr IOReturn notOpen = static_cast<IOReturn>(0xE00002CD);
inline constexpr IOReturn notPermitted = static_cast<IOReturn>(0xE00002E2);

/// The code for a failed system call's errno.
IOReturn fromErrno(int error);
}  // namespace IOReturnCode

}  // namespace fw
