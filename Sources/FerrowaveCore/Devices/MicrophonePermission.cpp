// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/Devices/MicrophonePermission.hpp"

#include "CoreAudio/PrivacyAccess.hpp"

namespace fw::MicrophonePermission {

// Maps the privacy service's numeric preflight answer for the microphone to a status and forwards
// the permission request, keeping no state of its own, so each query asks again.
Status status() {
    switch (PrivacyAccess::preflight(PrivacyAccess::microphoneService)) {
        case 0: return Status::authorized;
        case 1: return Status::denied;
        case 3: return Status::restricted;
        // Any code other than 0, 1 and 3 lands here, so an unfamiliar answer reads as undecided,
        // not as granted.
        default: return Status::notDetermined;
    }
}

void request(std::function<void(bool)> completion) {
    PrivacyAccess::request(PrivacyAccess::microphoneService, std::move(completion));
}

}  // namespace fw::MicrophonePermission
