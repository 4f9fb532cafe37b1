// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/Program/ProgramServices.hpp"

#include "App/AirPlay/AirPlayTargetsModel.hpp"
#include "App/Control/StandardControlServers.hpp"
#include "App/DeviceStore/DriverInstall.hpp"
#include "App/Ducking/DuckCoordinator.hpp"
#include "App/EffectEditors/AUEditor.hpp"
#include "App/HardwareControl/HardwareDSPService.hpp"
#include "App/HardwareControl/MonitorVolume.hpp"
#include "App/Hotkeys/GlobalHotkeys.hpp"
#include "App/Shell/AppLifecycle.hpp"
#include "App/Shell/AppSoundFeedback.hpp"

namespace fw::ProgramServices {

// Gathers the program's shared parts into the one bundle the device store is built from. The
// patches' services are put together first and become the bundle's first entry. Both braced lists
// are filled by position, so a service added or moved in either struct must be matched here; their
// calls run in the order written. The duck coordinator is passed twice, to the patches and to the
// store.
DevicesStoreServices devicesStore() {
    const GraphStoreServices patches{DriverInstall::shared(), AppSoundFeedback::shared(),
                                     AirPlayTargetsModel::discovery(), AUEditor::shared(),
                                     MonitorVolume::shared(), DuckCoordinator::shared()};
    return {patches,
            DuckCoordinator::shared(),
            GlobalHotkeys::shared(),
            StandardControlServers::shared(),
            HardwareDSPService::shared(),
            AppLifecycle::shared()};
}

}  // namespace fw::ProgramServices
