// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <functional>

/// Whether the program may record from microphones, and the request that asks the user. Thread: any.
namespace fw::MicrophonePermission {

enum class Status { notDetermined, restricted, denied, authorized };

Status status();

/// Asks the user; `completion` receives whether access was granted, once, on any thread.
void request(std::function<void(bool granted)> completion);

}  // namespace fw::MicrophonePermission
