// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <functional>
#include <memory>

#include "App/DeviceStore/DriverInstall.hpp"
#include "UI/Settings/StreamDeckPluginInstall.hpp"

namespace fw {

class AppSoundFeedback;
class DevicesStore;
class GlobalHotkeys;
class LoginItem;

/// What the settings window works with, handed in by the application object (tests hand their own).
/// Each must outlive the window.
struct SettingsServices {
    DevicesStore& devices;
    /// The companion driver's installation, and the patches it recovers after installing.
    DriverInstall& driver;
    std::shared_ptr<DriverInstall::Devices> driverDevices;
    /// Where the logic's alerts appear (an install's failure).
    ModalAlerts& alerts;
    LoginItem& loginItem;
    AppSoundFeedback& sounds;
    /// The global hot keys the Shortcuts tab edits.
    GlobalHotkeys& hotkeys;
    StreamDeckPluginInstall::Locations streamDeck;
    /// The menu-bar icon was switched off: the program becomes a regular application with its icon.
    std::function<void()> menuBarIconSwitchedOff;
    /// Restarts the program through its ordinary termination.
    std::function<void()> relaunch;
    /// Open the save or open panel of the configuration export and import.
    std::function<void()> exportConfiguration;
    std::function<void()> importConfiguration;
};

}  // namespace fw
