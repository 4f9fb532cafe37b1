// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include "Foundation/Signal.hpp"

namespace fw {

/// Whether some source of the most recently metered patch has sound; the cable overlay lets its cables
/// flow while it does. With several patches metering, the last one to report wins.
/// Thread: main queue.
class CableSoundGate {
public:
    /// The one gate of the process, made on first use.
    static CableSoundGate& shared();

    bool hasSound() const noexcept { return hasSound_; }
    /// Written by the level models only; notifies only a change.
    void setHasSound(bool hasSound);
    Signal<bool> hasSoundChanged;

private:
    bool hasSound_ = false;
};

}  // namespace fw
