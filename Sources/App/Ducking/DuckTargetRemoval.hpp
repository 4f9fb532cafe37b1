// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include "App/PatchModel/DuckTarget.hpp"

namespace fw {

class DuckPatch;

/// What a removed source, output or patch takes along: the targets that name it in the ducking rules of
/// the patches that stay. A rule left without targets stays and lowers nothing, so that its microphone's
/// settings are kept. Thread: main queue.
namespace DuckTargetRemoval {

/// Whether `target` is `gone`, or lies in it when `gone` is a whole patch.
bool liesIn(const DuckTarget& target, const DuckTarget& gone);

/// Takes every target that lies in `gone` out of the patch's rules; each rule that changed is stored
/// through the patch (and saved).
void removeFrom(DuckPatch& patch, const DuckTarget& gone);

}  // namespace DuckTargetRemoval
}  // namespace fw
