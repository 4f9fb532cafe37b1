// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/AirPlay/AirPlayClockShare.hpp"

#include <mutex>

namespace fw {

std::int64_t AirPlayClockShare::users() const {
    std::lock_guard lock(lock_);
    return userCount_;
}

}  // namespace fw
