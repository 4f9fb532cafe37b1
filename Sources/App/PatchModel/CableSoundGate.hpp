// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include "Foundation/Signal.hpp"

namespace fw {

/// Whether some source of one patch has sound; that patch's cable overlay lets its cables flow while it
/// does. Each patch's meters keep their own (LevelModel::cableSound()); a view showing several patches
/// combines theirs.
/// Thread: main queue.
class CableSoundGate {
public:
    bool hasSound() const noexcept { return hasSound_; }
    /// Written by the patch's level model only; notifies only a change.
    void setHasSound(bool hasSound);
    Signal<bool> hasSoundChanged;

private:
    bool hasSound_ = false;
};

}  // namespace fw
