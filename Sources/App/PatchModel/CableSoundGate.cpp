// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/PatchModel/CableSoundGate.hpp"

namespace fw {

void CableSoundGate::setHasSound(bool hasSound) {
    if (hasSound == hasSound_) return;
    hasSound_ = hasSound;
    hasSoundChanged(hasSound_);
}

}  // namespace fw
