// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

namespace fw {

/// Ends the process with a message naming `what` unless the caller runs on the main queue
/// (DispatchQueue::isMainThread()). For debug checks of main-queue contracts. Thread: any.
void requireMainThread(const char* what) noexcept;

}  // namespace fw
