// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <map>
#include <string>

#include "App/PatchModel/DuckBadge.hpp"
#include "Foundation/UUID.hpp"

namespace fw {

/// Where a patch's meters get the ducking indicators of its endpoints: the duck coordinator, which
/// knows which microphone lowers what. Thread: main queue.
class DuckBadgeSource {
public:
    /// A source without ducking: no badges.
    static DuckBadgeSource& none();

    virtual ~DuckBadgeSource() = default;
    /// The badges of the patch's endpoints, keyed by endpoint uid.
    virtual std::map<std::string, DuckBadge> badges(const UUID& storeID) const = 0;
};

}  // namespace fw
