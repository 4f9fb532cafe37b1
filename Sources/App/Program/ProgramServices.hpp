// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include "App/DeviceStore/DevicesStore.hpp"

/// The program's own parts, wired together once at start-up: what the device store and its patch
/// stores are handed when the program (rather than a test) makes them.
namespace fw::ProgramServices {

/// The device store's services, the patches' included: DriverInstall::shared(),
/// AppSoundFeedback::shared(), AirPlayTargetsModel::discovery(), AUEditor::shared(),
/// MonitorVolume::shared() and DuckCoordinator::shared() for the patches; DuckCoordinator::shared(),
/// GlobalHotkeys::shared(), StandardControlServers::shared(), HardwareDSPService::shared() and
/// AppLifecycle::shared() for the store.
DevicesStoreServices devicesStore();

}  // namespace fw::ProgramServices
