// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <functional>
#include <string_view>

/// The desktop's privacy database: whether this program may use a protected service, and a request
/// that asks the user. Served by the simulated hardware on this machine, which answers "authorized"
/// unless a test says otherwise. Thread: any.
namespace fw::PrivacyAccess {

inline constexpr std::string_view audioCaptureService = "kTCCServiceAudioCapture";
inline constexpr std::string_view microphoneService = "kTCCServiceMicrophone";

/// 0 authorized, 1 denied, 3 restricted (by a policy the user cannot change), anything else not
/// determined.
int preflight(std::string_view service);

/// Asks for access; `completion` receives whether it was granted, once, on any thread.
void request(std::string_view service, std::function<void(bool granted)> completion);

}  // namespace fw::PrivacyAccess
