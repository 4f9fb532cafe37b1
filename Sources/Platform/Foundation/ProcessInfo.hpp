// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <string>

/// Facts about the system the program runs on. Thread: any.
namespace fw::ProcessInfo {

/// The operating system's name and version as the system words it, with the kernel's release:
/// "Debian GNU/Linux 12 (bookworm) (Kernel 6.1.0-18-amd64)".
std::string operatingSystemVersionString();

}  // namespace fw::ProcessInfo
