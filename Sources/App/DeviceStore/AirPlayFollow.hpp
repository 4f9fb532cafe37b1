// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <vector>

#include "Foundation/Subscription.hpp"

namespace fw {

class AirPlayTargetsModel;
class DevicesStore;

/// Starts `model`'s discovery as soon as a patch of `devices` has an AirPlay output, now or later: its
/// cards and speakers need the receivers whether the onboarding ran or was skipped. It follows the
/// patches while what it returns is kept. Thread: main queue.
[[nodiscard]] std::vector<Subscription> followPatchesForAirPlay(AirPlayTargetsModel& model, DevicesStore& devices);

}  // namespace fw
