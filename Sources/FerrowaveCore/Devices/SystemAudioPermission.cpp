// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/Devices/SystemAudioPermission.hpp"

#include "CoreAudio/PrivacyAccess.hpp"

namespace fw::SystemAudioPermission {

// Does for system audio capture what the microphone counterpart does for recording: translates the
// preflight code and passes the request on, without caching either result.
Status status() {
    switch (PrivacyAccess::preflight(PrivacyAccess::audioCaptureService)) {
        case 0: return Status::authorized;
        case 1: return Status::denied;
        // There is no restricted state here, so code 3 also ends up as unknown.
        default: return Status::unknown;
    }
}

void request(std::function<void(bool)> completion) {
    PrivacyAccess::request(PrivacyAccess::audioCaptureService, std::move(completion));
}

}  // namespace fw::SystemAudioPermission
