// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Shell/FerrowaveApp.hpp"

#include <QApplication>
#include <QScreen>
#include <QTimer>

#include "App/Control/StandardControlServers.hpp"
#include "App/Hotkeys/GlobalHotkeys.hpp"
#include "App/PatchRuntime/GraphStore.hpp"
#include "App/Program/ProgramServices.hpp"
#include "App/Shell/AppLifecycle.hpp"
#include "App/Shell/AppSoundFeedback.hpp"
#include "App/Shell/LoginItem.hpp"
#include "FerrowaveCore/Units/BuiltIn/BuiltInAudioUnits.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "Foundation/UserDefaults.hpp"
#include "UI/Hotkeys/HotKeyBackEnds.hpp"
#include "UI/Icons/AppIconProvider.hpp"
#include "UI/MenuBar/AirPlayReceivers.hpp"
#include "UI/Meters/MeterWatch.hpp"
#include "UI/Settings/SettingsServices.hpp"
#include "UI/Settings/SettingsWindow.hpp"
#include "UI/Shell/AppRelaunch.hpp"
#include "UI/Shell/ConfigTransferDialogs.hpp"
#include "UI/Shell/MainWindow.hpp"
#include "UI/Shell/MenuBarExtra.hpp"
#include "UI/Shell/PackageUpdater.hpp"
#include "UI/Shell/QtModalAlerts.hpp"
#include "UI/Shell/SingleInstance.hpp"
#include "UI/StreamerBar/StreamerPultWindow.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"
#include "UI/Windows/MenuBarPresence.hpp"

namespace fw {
namespace {

constexpr std::string_view accentMigratedKey = "brandAccentMigratedV1";

bool menuBarIconEnabled() {
    return UserDefaults::standard().boolValue(FerrowaveApp::menuBarIconEnabledKey).value_or(true);
}

}  // namespace

FerrowaveApp::FerrowaveApp(Options options) : options_(std::move(options)), delegate_(*this) {
    if (options_.singleInstance) {
        singleInstance_ = std::make_unique<SingleInstance>();
        singleInstance_->terminateIfAlreadyRunning();
    }
    FerrowaveBrand::registerFonts();
    registerBuiltInAudioUnits();
    migrateAccent(UserDefaults::standard());

    if (options_.globalHotKeys) {
        // Before the device store, whose construction registers the hot keys.
        hotKeys_ = HotKeyBackEnds::choose();
        GlobalHotkeys::shared().setBackEnd(*hotKeys_);
    }
    applyApplicationPalette();
    menuBarExtra_ = std::make_unique<MenuBarExtra>(
        MenuBarPanel::Actions{
            .openGraph =
                [this] {
                    setActivationPolicy(ActivationPolicy::regular);
                    FerrowaveAppDelegate::applyDockIcon();
                    router_.open("main");
                },
            .openSettings = [this] { openSettings(); },
            .relaunch = [this] { AppRelaunch::relaunch([this] { terminate(); }); },
            .quit = [this] { terminate(); },
        },
        [this]() -> DevicesStore& { return devices(); }, MenuBarPresence::shared(), MeterWatch::shared(),
        AirPlayReceivers::shared(), options_.trayAvailable.value_or(QSystemTrayIcon::isSystemTrayAvailable()));
    // The extra follows the setting at once, both ways.
    menuBarIconSetting_ = UserDefaults::standard().observe(std::string(menuBarIconEnabledKey), [this] {
        if (menuBarExtra_->isInserted() != menuBarIconEnabled()) menuBarExtra_->setInserted(menuBarIconEnabled());
    });
    // Widgets take their highlight from the application's palette, so it follows a new accent.
    accentSetting_ = UserDefaults::standard().observe(std::string(Color::accentKey), [] { applyApplicationPalette(); });
    connect(qApp, &QCoreApplication::aboutToQuit, this, [] { AppLifecycle::shared().willTerminate(); });
    router_.registerScene("main", [this] { return std::make_unique<MainWindow>(*this); });
    router_.registerScene("settings", [this] {
        auto window = std::make_unique<SettingsWindow>(settingsServices());
        // Over the main window, centred: without the window manager's placement it would open at the
        // screen's corner.
        const QWidget* main = router_.window("main");
        if (main && main->isVisible() && main->screen())
            window->move(MainWindow::centredOver(main->frameGeometry(), window->size(), main->screen()->availableGeometry())
                             .topLeft());
        return window;
    });
    router_.registerScene("streamerPult", [this] { return std::make_unique<StreamerPultWindow>(devices()); });
}

FerrowaveApp::~FerrowaveApp() {
    if (hotKeys_) GlobalHotkeys::shared().setBackEnd(HotKeyBackEnd::none());
}

void FerrowaveApp::start() {
    router_.open("main");
    menuBarExtra_->setInserted(menuBarIconEnabled());
    QTimer::singleShot(0, this, [this] { delegate_.applicationDidFinishLaunching(); });
}

DevicesStore& FerrowaveApp::devices() {
    if (devices_) return *devices_;
    // The control API's icon assets are drawn here; the server is made with the store.
    StandardControlServers::shared().setIconRenderer(&AppIconProvider::shared());
    devices_ = std::make_unique<DevicesStore>(ProgramServices::devicesStore(), options_.launch);
    // The patch selected when the program last ran is selected again, while it exists.
    if (const auto kept = UserDefaults::standard().stringValue(selectedPatchKey))
        if (const auto id = UUID::fromString(*kept); id && devices_->device(*id)) devices_->setSelectedID(id);
    selectionKept_ = devices_->selectedIDChanged.connect([](const std::optional<UUID>& id) {
        if (id && UserDefaults::standard().stringValue(selectedPatchKey) != id->uuidString())
            UserDefaults::standard().set(selectedPatchKey, id->uuidString());
    });
    followProgramLists();
    programListsFollowed_ = devices_->devicesChanged.connect([this] { followProgramLists(); });
    return *devices_;
}

void FerrowaveApp::followProgramLists() {
    // A program installed since it was last looked for gets its icon once the program list changes.
    programLists_.clear();
    for (const auto& patch : devices_->devices())
        programLists_.push_back(patch->availableProcessesChanged.connect(
            [](const auto&) { AppIconProvider::shared().invalidateNegativeHits(); }));
}

ModalAlerts& FerrowaveApp::alerts() {
    if (!alerts_) alerts_ = std::make_unique<QtModalAlerts>(router_.window("main"));
    return *alerts_;
}

std::shared_ptr<DriverInstall::Devices> FerrowaveApp::driverDevices() {
    // The store is owned here; the handle lets delayed recovery steps notice when it has gone.
    if (!driverDevices_) driverDevices_ = std::shared_ptr<DriverInstall::Devices>(&devices(), [](DriverInstall::Devices*) {});
    return driverDevices_;
}

Updater& FerrowaveApp::updater() {
    if (!updater_) updater_ = std::make_unique<PackageUpdater>(router_.window("main"));
    return *updater_;
}

SettingsServices& FerrowaveApp::settingsServices() {
    if (!settingsServices_) {
        settingsServices_ = std::make_unique<SettingsServices>(SettingsServices{
            .devices = devices(),
            .driver = DriverInstall::shared(),
            .driverDevices = driverDevices(),
            .alerts = alerts(),
            .loginItem = LoginItem::shared(),
            .sounds = AppSoundFeedback::shared(),
            .hotkeys = GlobalHotkeys::shared(),
            .streamDeck = StreamDeckPluginInstall::Locations::standard(),
            .menuBarIconSwitchedOff =
                [this] {
                    // Without the icon the program stays reachable through its taskbar entry.
                    setActivationPolicy(ActivationPolicy::regular);
                    FerrowaveAppDelegate::applyDockIcon();
                },
            .relaunch = [this] { AppRelaunch::relaunch([this] { terminate(); }); },
            .exportConfiguration =
                [this] { ConfigTransferDialogs::runExport(router_.window("settings"), devices(), alerts()); },
            .importConfiguration =
                [this] { ConfigTransferDialogs::runImport(router_.window("settings"), devices(), alerts()); },
        });
    }
    return *settingsServices_;
}

void FerrowaveApp::openSettings() { router_.open("settings"); }

void FerrowaveApp::mainContentAppeared() {
    setActivationPolicy(ActivationPolicy::regular);
    DispatchQueue::main().async([] { FerrowaveAppDelegate::applyDockIcon(); });
    delegate_.showMainWindow = [this] { router_.open("main"); };
}

void FerrowaveApp::mainContentDisappeared() {
    if (menuBarExtra_->isPresent()) setActivationPolicy(ActivationPolicy::accessory);
}

void FerrowaveApp::terminate() { QCoreApplication::quit(); }

void FerrowaveApp::migrateAccent(UserDefaults& defaults) {
    if (defaults.boolValue(accentMigratedKey) == true) return;
    if (const auto stored = defaults.stringValue(Color::accentKey)) {
        if (QString::fromStdString(*stored).toUpper() == QStringLiteral("#7C3AED"))
            defaults.set(Color::accentKey, std::string(Color::defaultAccentHex));
    }
    defaults.set(accentMigratedKey, true);
}

}  // namespace fw
