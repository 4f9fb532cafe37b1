// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "App/DeviceStore/DriverInstall.hpp"
#include "App/DeviceStore/ModalAlerts.hpp"
#include "Foundation/RepeatingTimer.hpp"
#include "Foundation/Signal.hpp"

namespace fw {

/// What the driver badge in the main window's title bar shows and does: a dot in the state's colour
/// and a label, a tooltip, and a click that offers what the state needs (the update, a restart of the
/// audio server, the install). The view draws it from here and forwards its appearance and clicks.
/// Thread: main queue.
class DriverStatusBadge {
public:
    using DriverState = DriverInstall::DriverState;
    /// The dot's palette colour.
    enum class Color { fwRun, fwWarn, fwAlert };

    static constexpr Duration refreshInterval = std::chrono::seconds(5);
    /// From the end of a privileged step to the badge's next look at the state.
    static constexpr Duration afterPrivilegedDelay = std::chrono::milliseconds(2500);

    /// `hasVisibleWindow`: whether one of the program's windows is visible, asked at every poll.
    DriverStatusBadge(DriverInstall& install, std::shared_ptr<DriverInstall::Devices> devices, ModalAlerts& alerts,
                      std::function<bool()> hasVisibleWindow);
    DriverStatusBadge(const DriverStatusBadge&) = delete;
    DriverStatusBadge& operator=(const DriverStatusBadge&) = delete;

    static Color color(DriverState state);
    static std::string label(DriverState state);
    static std::string helpText(DriverState state);

    /// The last decided state; running until the badge first appears.
    DriverState state() const noexcept { return state_; }
    /// True while a privileged step the badge started runs.
    bool busy() const noexcept { return busy_; }
    /// Clickable unless the driver runs or a step is under way.
    bool isEnabled() const noexcept { return state_ != DriverState::running && !busy_; }
    /// After the state or the busy flag changed.
    Signal<> changed;

    /// The badge came on screen: decides the state now and again every 5 s while a window is visible.
    void appeared();
    /// The badge left the screen: no more polls.
    void disappeared();

    /// The click, by the state shown: asks for confirmation, then updates, restarts the audio server or
    /// installs, and looks at the state again 2.5 s after that step has ended. Nothing while not
    /// clickable. `alerts` answers later; the badge is busy from the confirmation to the step's end.
    void performAction();

private:
    void refresh();
    void setBusy(bool busy);
    /// The privileged step has ended.
    void finished();
    void afterPrivileged();

    DriverInstall& install_;
    std::shared_ptr<DriverInstall::Devices> devices_;
    ModalAlerts& alerts_;
    std::function<bool()> hasVisibleWindow_;
    DriverState state_ = DriverState::running;
    bool busy_ = false;
    std::unique_ptr<RepeatingTimer> poll_;
    // Delayed steps hold this weakly and do nothing once the badge is gone.
    std::shared_ptr<DriverStatusBadge*> self_ = std::make_shared<DriverStatusBadge*>(this);
};

}  // namespace fw
