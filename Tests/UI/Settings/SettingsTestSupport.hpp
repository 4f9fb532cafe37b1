// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <memory>
#include <vector>

#include "App/DeviceStore/DevicesStore.hpp"
#include "App/DeviceStore/DriverTestSupport.hpp"
#include "App/Hotkeys/GlobalHotkeys.hpp"
#include "App/Program/ProgramServices.hpp"
#include "App/Shell/AppSoundFeedback.hpp"
#include "App/Shell/LoginItem.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Support/FakeHotkeys.hpp"
#include "UI/Settings/SettingsServices.hpp"
#include "UI/Settings/SettingsWindow.hpp"
#include "UI/Support/UITest.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw::test {

/// Clicks the button of the shown message box that reads `text`, then settles.
inline void answerAlert(const QString& text) {
    QMessageBox* box = shownAlert();
    ASSERT_TRUE(box) << "no alert is shown";
    for (QAbstractButton* button : box->buttons())
        if (button->text() == text) {
            button->click();
            settle();
            return;
        }
    FAIL() << "the alert has no button " << text.toStdString();
}

/// A settings window over a device store, with the driver in the test's own folders, the login item
/// in the test home and everything that would leave the window recorded.
class SettingsTest : public UITest {
protected:
    struct Sounds final : AppSoundFeedback {
        std::vector<Event> played;
        void play(Event event) override { played.push_back(event); }
    };

    // The program's dark palette, following the accent, as the application object applies it.
    SettingsTest() { applyApplicationPalette(); }
    Subscription paletteFollowsAccent =
        UserDefaults::standard().observe(std::string(Color::accentKey), [] { applyApplicationPalette(); });

    std::filesystem::path home() const { return testHome(); }
    DriverInstall::Locations driverLocations() const {
        return {home() / "HAL" / DriverInstall::embeddedBundleName, {home() / "Program/Resources"}};
    }

    /// Opens the window as the router would.
    SettingsWindow& open() {
        window = std::make_unique<SettingsWindow>(services);
        window->show();
        settle();
        return *window;
    }

    DevicesStore devices{ProgramServices::devicesStore()};
    Journal journal;
    RecordingRunner runner{&journal};
    ScriptedAlerts alerts{&journal};
    std::shared_ptr<FakeDevices> driverDevices = std::make_shared<FakeDevices>(&journal);
    DriverInstall driver{driverLocations(), runner};
    LoginItem loginItem{home() / "autostart", "/usr/bin/ferrowave"};
    Sounds sounds;
    FakeHotkeys desktopKeys;
    GlobalHotkeys hotkeys{desktopKeys};
    int iconSwitchedOff = 0;
    int relaunches = 0;
    int exports = 0;
    int imports = 0;
    SettingsServices services{
        .devices = devices,
        .driver = driver,
        .driverDevices = driverDevices,
        .alerts = alerts,
        .loginItem = loginItem,
        .sounds = sounds,
        .hotkeys = hotkeys,
        .streamDeck = {{home() / "applications"}, home() / "com.elgato.StreamDeck/Plugins", home() / "Ferrowave.streamDeckPlugin"},
        .menuBarIconSwitchedOff = [this] { ++iconSwitchedOff; },
        .relaunch = [this] { ++relaunches; },
        .exportConfiguration = [this] { ++exports; },
        .importConfiguration = [this] { ++imports; },
    };
    std::unique_ptr<SettingsWindow> window;
};

}  // namespace fw::test
