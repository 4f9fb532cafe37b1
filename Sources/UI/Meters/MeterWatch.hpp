// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QMetaObject>
#include <cstdint>

#include "App/Meters/MeterDemand.hpp"
#include "Foundation/Subscription.hpp"

namespace fw {

class MenuBarPresence;
class WindowVisibility;

/// The user interface's side of meter demand: counts the meter views on screen and holds one
/// MeterDemand token for the patches' level timers while anyone watches — a meter view while a regular
/// window is visible, or the open menu-bar panel on its own. The one place the views reach MeterDemand.
/// Thread: main queue.
class MeterWatch {
public:
    /// The program's: over WindowVisibility::shared(), MenuBarPresence::shared() and
    /// MeterDemand::shared().
    static MeterWatch& shared();

    MeterWatch(WindowVisibility& windows, MenuBarPresence& menuBar, MeterDemand& demand);
    ~MeterWatch();
    MeterWatch(const MeterWatch&) = delete;
    MeterWatch& operator=(const MeterWatch&) = delete;

    /// A meter view came on screen.
    void registerMeterView();
    /// A meter view left the screen; the count never goes below 0.
    void unregisterMeterView();
    std::int64_t viewCount() const noexcept { return viewCount_; }

    /// (at least one meter view and a visible window) or the menu-bar panel open.
    bool isUIWatching() const;

private:
    void publish();

    WindowVisibility& windows_;
    MenuBarPresence& menuBar_;
    MeterDemand& demand_;
    MeterDemand::Token token_;
    std::int64_t viewCount_ = 0;
    QMetaObject::Connection windowsChanged_;
    Subscription menuBarChanged_;
};

}  // namespace fw
