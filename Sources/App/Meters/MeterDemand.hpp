// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <optional>

#include "Foundation/Time.hpp"

namespace fw {

/// Whether anyone looks at meters right now: a meter view on screen, or a control client that read the
/// state a moment ago. Running patches publish their meters fast only while someone does.
/// Thread: main queue.
class MeterDemand {
public:
    static MeterDemand& shared();

    /// A meter view is visible (or the menu-bar panel is open).
    bool isUIWatching() const noexcept { return uiWatching_; }
    void setUIWatching(bool watching) noexcept { uiWatching_ = watching; }

    /// When a control client last read the state (monotonic time); none before the first read.
    const std::optional<MonoTime>& lastClientAccess() const noexcept { return lastClientAccess_; }
    void setLastClientAccess(std::optional<MonoTime> time) noexcept { lastClientAccess_ = time; }

private:
    bool uiWatching_ = false;
    std::optional<MonoTime> lastClientAccess_;
};

}  // namespace fw
