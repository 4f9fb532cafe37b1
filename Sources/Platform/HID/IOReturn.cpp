// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "HID/IOReturn.hpp"

#include <cerrno>

namespace fw {

// Folds errno values into the few HID status codes callers tell apart; values without a case of
// their own become the general error.
IOReturn IOReturnCode::fromErrno(int error) {
    switch (error) {
        case 0: return success;
        case EACCES:
        case EPERM: return notPermitted;
        case ENOENT:
        case ENODEV:
        case ENXIO: return noDevice;
        case EBUSY: return exclusiveAccess;
        // Qualified because the parameter hides the constant of the same name.
        default: return IOReturnCode::error;
    }
}

}  // namespace fw
