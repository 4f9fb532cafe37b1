// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "App/DeviceStore/DriverInstall.hpp"
#include "App/DeviceStore/ModalAlerts.hpp"

/// Removes the whole product from the machine on the user's request: the driver, the login item, the
/// data folder, the settings and the program itself, which then ends.
namespace fw::UninstallFlow {

/// What the uninstall asks of the desktop and the application shell, which implement it.
class Desktop {
public:
    virtual ~Desktop() = default;

    /// Takes the program out of those started at login; a failure is ignored.
    virtual void unregisterLoginItem() = 0;
    /// Moves the program itself to the trash, then calls `completion` (on any thread) with nothing on
    /// success, else the error's description.
    virtual void moveApplicationToTrash(std::function<void(std::optional<std::string> error)> completion) = 0;
    /// Ends the program through its ordinary termination.
    virtual void terminate() = 0;
};

/// Asks the user, then: stops the running patches; removes an installed driver with administrator
/// rights (a cancelled or failed removal is reported and ends the flow, so nothing else is lost);
/// turns the device store's saving off; unregisters the login item; deletes the data folder and the
/// settings; moves the program to the trash and, once the user has read how that went, terminates.
/// Each step goes on in the answer before it; `install`, `alerts` and `desktop` must outlive the flow.
/// Thread: main queue.
void run(DriverInstall& install, const std::shared_ptr<DriverInstall::Devices>& devices, ModalAlerts& alerts,
         Desktop& desktop);

}  // namespace fw::UninstallFlow
