// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/PatchRuntime/GraphStoreServices.hpp"

#include "App/AirPlay/AirPlayTargetsModel.hpp"
#include "App/DeviceStore/DriverInstall.hpp"
#include "App/Ducking/DuckCoordinator.hpp"
#include "App/EffectEditors/AUEditor.hpp"
#include "App/HardwareControl/MonitorVolume.hpp"
#include "App/Shell/AppSoundFeedback.hpp"

namespace fw {

// Hands out the program's shared instances, filled in by position, so their order must follow the
// struct's members; the loopback flows are left out and stay null unless the caller sets them.
GraphStoreServices GraphStoreServices::standard() {
    return {DriverInstall::shared(), AppSoundFeedback::shared(), AirPlayTargetsModel::discovery(),
            AUEditor::shared(), MonitorVolume::shared(), DuckCoordinator::shared()};
}

}  // namespace fw
