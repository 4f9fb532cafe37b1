// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <string>

#include "App/DeviceStore/PrivilegedRunner.hpp"

namespace fw {

class DispatchQueue;

// Starts "/bin/sh -c <command>", behind `launcher` when one is given, and hands its end, as `judge`
// reads it, to `completion` on the main queue. The child is awaited on `waiter`, so a password dialog
// that stays up for minutes never holds up the main queue.
void spawnAndAwait(const std::string* launcher, const std::string& command, DispatchQueue& waiter,
                   PrivilegedResult (*judge)(PrivilegedResult), PrivilegedRunner::Completion completion);

}  // namespace fw
