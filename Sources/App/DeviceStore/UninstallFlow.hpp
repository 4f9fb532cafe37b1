// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "App/DeviceStore/DriverInstall.hpp"
#include "App/DeviceStore/ModalAlerts.hpp"

/// Removes the whole product from the machine on the user's request: the driver, the autostart entry,
/// the data folder, the settings and the installed package, and the program ends.
namespace fw::UninstallFlow {

/// What the uninstall asks of the desktop and the application shell, which implement it.
class Desktop {
public:
    virtual ~Desktop() = default;

    /// How removing the program itself went.
    struct Removal {
        enum class Outcome {
            /// The installed package is gone.
            removed,
            /// The program runs from a build folder, which is not the uninstall's to delete.
            notInstalled,
            /// The package stays; `error` says why.
            failed,
        };
        Outcome outcome = Outcome::removed;
        std::string error;
    };

    /// Takes the program out of those started at login; a failure is ignored.
    virtual void unregisterLoginItem() = 0;
    /// Removes the installed package the desktop's usual way, then calls `completion` (on any thread).
    virtual void removeApplication(std::function<void(Removal)> completion) = 0;
    /// Ends the program through its ordinary termination.
    virtual void terminate() = 0;
};

/// Asks the user, then: stops the running patches; removes an installed driver (a cancelled or failed
/// removal is reported and ends the flow, so nothing else is lost); turns the device store's saving off;
/// unregisters the autostart entry; deletes the data folder and the settings; removes the installed
/// package and, once the user has read how that went, terminates.
/// Each step goes on in the answer before it; `install`, `alerts` and `desktop` must outlive the flow.
/// Thread: main queue.
void run(DriverInstall& install, const std::shared_ptr<DriverInstall::Devices>& devices, ModalAlerts& alerts,
         Desktop& desktop);

}  // namespace fw::UninstallFlow
