// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/PatchModel/CableSoundGate.hpp"

namespace fw {

CableSoundGate& CableSoundGate::shared() {
    static CableSoundGate gate;
    return gate;
}

void CableSoundGate::setHasSound(bool hasSound) {
    if (hasSound == hasSound_) return;
    hasSound_ = hasSound;
    hasSoundChanged(hasSound_);
}

}  // namespace fw
