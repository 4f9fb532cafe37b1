// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Shell/FerrowaveApp.hpp"

#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <algorithm>

#include "App/AirPlay/AirPlayTargetsModel.hpp"
#include "App/Control/StandardControlServers.hpp"
#include "App/DeviceStore/AirPlayFollow.hpp"
#include "App/DeviceStore/DriverInstall.hpp"
#include "App/DeviceStore/PolkitRunner.hpp"
#include "App/DeviceStore/ShellRunner.hpp"
#include "AudioUnits/LV2/LV2PlugIns.hpp"
#include "App/DeviceStore/UninstallDesktop.hpp"
#include "App/DeviceStore/UninstallFlow.hpp"
#include "App/Hotkeys/GlobalHotkeys.hpp"
#include "App/PatchRuntime/GraphStore.hpp"
#include "App/Program/ProgramServices.hpp"
#include "App/Shell/AppLifecycle.hpp"
#include "App/Shell/AppSoundFeedback.hpp"
#include "App/Shell/LoginItem.hpp"
#include "App/Shell/WhatsNew.hpp"
#include "FerrowaveCore/Devices/MicrophonePermission.hpp"
#include "FerrowaveCore/Devices/SystemAudioPermission.hpp"
#include "FerrowaveCore/Units/BuiltIn/BuiltInAudioUnits.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "Foundation/UserDefaults.hpp"
#include "UI/BugReport/BugReportSheet.hpp"
#include "UI/Controls/WheelFocusRule.hpp"
#include "UI/FirstRun/OnboardingView.hpp"
#include "UI/FirstRun/WhatsNewView.hpp"
#include "UI/Hotkeys/HotkeyBackends.hpp"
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
#include "UI/Tour/GuidedTour.hpp"
#include "UI/Windows/MenuBarPresence.hpp"
#include "UI/Windows/WindowVisibility.hpp"

namespace fw {
namespace {

// Wires the program together. The constructor sets up the process-wide services, the tray extra
// and the window factories; start() then opens the main window or, after a login start with the
// tray icon present, stays in the tray. The device store, alerts, updater and settings services
// are made on first use and shared from then on, so whatever the store relies on, such as the hot
// key backend, has to be in place before devices() is first called. The activation policy follows
// the main window's content as it appears and disappears.
constexpr std::string_view accentMigratedKey = "brandAccentMigratedV1";

// An unset value counts as on, so the icon shows until the user switches it off.
bool menuBarIconEnabled() {
    return UserDefaults::standard().boolValue(FerrowaveApp::menuBarIconEnabledKey).value_or(true);
}

// A sheet asked for again comes to the front.
void raise(QDialog& sheet) {
    sheet.show();
    sheet.raise();
    sheet.activateWindow();
}

}  // namespace

FerrowaveApp::FerrowaveApp(Options options)
    : options_(std::move(options)),
      delegate_(*this),
      launcher_(FirstRunLauncher::Steps{
          .openOnboarding = [this] { openOnboarding(); },
          .presentWhatsNew = [this] { presentWhatsNew(); },
          .offerDriver = [this] { DriverInstall::shared().offerInstallIfMissing(driverDevices(), alerts()); },
      }) {
    // First in the body, so the search for a running instance comes before fonts, stored settings
    // and hot keys are touched.
    if (options_.singleInstance) {
        singleInstance_ = std::make_unique<SingleInstance>();
        singleInstance_->terminateIfAlreadyRunning();
    }
    FerrowaveBrand::registerFonts();
    registerBuiltInAudioUnits();
    // The installed LV2 plug-ins join the catalogue when it is first read, off the main queue.
    LV2PlugIns::enableDiscovery();
    // Comes before the palette is applied and the accent is observed, so the first palette already
    // uses the migrated colour.
    migrateAccent(UserDefaults::standard());

    if (options_.globalHotkeys) {
        // Before the device store, whose construction registers the hot keys.
        hotKeys_ = HotkeyBackends::choose();
        GlobalHotkeys::shared().setBackend(*hotKeys_);
    }
    applyApplicationPalette();
    // Before the first window: a picker never takes the wheel, or the focus, from a scroll past it.
    WheelFocusRule::install();
    // The store is passed as a getter, so the extra can be built before the store exists. The
    // actions look up the router and the services when they run.
    menuBarExtra_ = std::make_unique<MenuBarExtra>(
        MenuBarPanel::Actions{
            .openGraph =
                [this] {
                    // The program may be running as a tray accessory at this point, so it becomes
                    // a regular one before its window opens.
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
        // The comparison keeps a notification that changes nothing from inserting or removing the
        // icon again.
        if (menuBarExtra_->isInserted() != menuBarIconEnabled()) menuBarExtra_->setInserted(menuBarIconEnabled());
    });
    // Widgets take their highlight from the application's palette, so it follows a new accent.
    accentSetting_ = UserDefaults::standard().observe(std::string(Color::accentKey), [] { applyApplicationPalette(); });
    // Qt sends aboutToQuit as the event loop ends, so the closing work is done for every quit
    // through terminate(), including the one before a relaunch.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [] { AppLifecycle::shared().willTerminate(); });
    // Scenes are registered as factories, so the services that a window needs are fetched when it
    // is made and not in this constructor.
    router_.registerScene("main", [this] { return std::make_unique<MainWindow>(*this); });
    router_.registerScene("settings", [this] {
        auto window = std::make_unique<SettingsWindow>(settingsServices());
        // Over the main window, centred: without the window manager's placement it would open at the
        // screen's corner.
        const QWidget* main = router_.window("main");
        // Only a visible main window gives a place to centre on; otherwise the position is left
        // alone.
        if (main && main->isVisible() && main->screen())
            window->move(MainWindow::centredOver(main->frameGeometry(), window->size(), main->screen()->availableGeometry())
                             .topLeft());
        return window;
    });
    router_.registerScene("streamerPult", [this] { return std::make_unique<StreamerPultWindow>(devices()); });
    router_.registerScene("onboarding", [this] { return makeOnboarding(); });
}

FerrowaveApp::~FerrowaveApp() {
    // The shared registry was given a backend that this object owns. Members are destroyed after
    // this body, so the registry is moved to the empty backend while the old one still exists.
    if (hotKeys_) GlobalHotkeys::shared().setBackend(HotkeyBackend::none());
}

void FerrowaveApp::start() {
    // Must precede the test below, which asks whether the icon is present.
    menuBarExtra_->setInserted(menuBarIconEnabled());
    // An entry an older version wrote starts the program with its window and outlives its removal.
    LoginItem::shared().refresh();
    // A login start without a tray icon opens the window after all, since nothing on the screen
    // would lead to the program otherwise.
    if (startedAtLogin() && menuBarExtra_->isPresent()) {
        // In the tray, as the autostart setting promises: the patches that ran come back without a
        // window, and the next start of the program (its icon clicked) opens the window.
        setActivationPolicy(ActivationPolicy::accessory);
        // mainContentAppeared() sets this when a window is shown. None appears on this path, so it
        // is set here for the next start of the program.
        delegate_.showMainWindow = [this] { router_.open("main"); };
        // devices() also builds the store if nothing has asked for it yet, which a start without a
        // window cannot leave to the main window.
        devices().requestMicAndRefreshAll();
    } else {
        router_.open("main");
    }
    // The zero timer defers the call to the event loop, so the delegate hears of the finished
    // launch after start() has returned.
    QTimer::singleShot(0, this, [this] { delegate_.applicationDidFinishLaunching(); });
}

bool FerrowaveApp::startedAtLogin() const {
    const auto& arguments = options_.launch.arguments;
    return std::find(arguments.begin(), arguments.end(), LoginItem::launchArgument) != arguments.end();
}

// Builds the store on the first call and returns the same one afterwards. The order inside
// matters: the control server's hooks are set before the store, which brings the server up, and
// the kept selection is restored before the selection is observed. A kept text that is no UUID, or
// names a patch that no longer exists, is ignored.
DevicesStore& FerrowaveApp::devices() {
    if (devices_) return *devices_;
    // The control API's icon assets are drawn here; the server is made with the store.
    StandardControlServers::shared().setIconRenderer(&AppIconProvider::shared());
    // The debug report tells what the windows show; its server asks on the main queue, for every report.
    StandardControlServers::shared().setDebugUI([] {
        const WindowVisibility& windows = WindowVisibility::shared();
        return DebugUIState{windows.hasVisibleWindow(), MenuBarPresence::shared().isOpen(), windows.diagnostics()};
    });
    devices_ = std::make_unique<DevicesStore>(ProgramServices::devicesStore(), options_.launch);
    // The patch selected when the program last ran is selected again, while it exists.
    if (const auto kept = UserDefaults::standard().stringValue(selectedPatchKey))
        if (const auto id = UUID::fromString(*kept); id && devices_->device(*id)) devices_->setSelectedID(id);
    // An empty selection is not stored, so the last selected patch stays remembered. Comparing
    // first avoids writing the same text again.
    selectionKept_ = devices_->selectedIDChanged.connect([](const std::optional<UUID>& id) {
        if (id && UserDefaults::standard().stringValue(selectedPatchKey) != id->uuidString())
            UserDefaults::standard().set(selectedPatchKey, id->uuidString());
    });
    // A stored AirPlay output needs the receivers' addresses even when the onboarding was skipped.
    airPlayFollowed_ = followPatchesForAirPlay(AirPlayTargetsModel::shared(), *devices_);
    // Called once by hand for the patches already loaded; the connection below covers only later
    // changes of the list.
    followProgramLists();
    programListsFollowed_ = devices_->devicesChanged.connect([this] { followProgramLists(); });
    return *devices_;
}

// Runs again on every change of the patch list. Clearing first keeps a patch from being followed
// twice and drops the subscriptions of removed ones.
void FerrowaveApp::followProgramLists() {
    // A program installed since it was last looked for gets its icon once the program list changes.
    programLists_.clear();
    for (const auto& patch : devices_->devices())
        programLists_.push_back(patch->availableProcessesChanged.connect(
            [](const auto&) { AppIconProvider::shared().invalidateNegativeHits(); }));
}

ModalAlerts& FerrowaveApp::alerts() {
    // Made once, with the parent found at that moment. Later calls return the same object, even if
    // the main window has been made anew.
    if (!alerts_) alerts_ = std::make_unique<QtModalAlerts>(router_.window("main"));
    return *alerts_;
}

// devices_ owns the store, so the handle's deleter does nothing; an ordinary shared pointer would
// free the store a second time.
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
    // Filling the fields calls devices(), driverDevices() and alerts(), so the first use of the
    // settings makes whichever of them do not exist yet.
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
    // Queued instead of run in place, so the icon work waits until the current handling of the
    // window's appearance is done.
    DispatchQueue::main().async([] { FerrowaveAppDelegate::applyDockIcon(); });
    DispatchQueue::main().async([] { AppIconProvider::readIconTheme(); });
    delegate_.showMainWindow = [this] { router_.open("main"); };
    // Called only now because the launcher's steps count on the main window: presentWhatsNew()
    // does nothing without one.
    launcher_.mainContentAppeared(UserDefaults::standard(), WhatsNew::noteURLs());
}

// Can return null when the router has no window to give, so a caller that needs a parent for a
// sheet tests the result.
QWidget* FerrowaveApp::bringMainForward() {
    setActivationPolicy(ActivationPolicy::regular);
    QWidget* main = router_.open("main");
    if (main) main->activateWindow();
    return main;
}

void FerrowaveApp::openOnboarding() { router_.open("onboarding"); }

void FerrowaveApp::startTour() {
    bringMainForward();
    // Gives the main window 0.4 s to come forward before the tour begins at its first step, index
    // 0.
    DispatchQueue::main().asyncAfter(fromSeconds(0.4), [] { GuidedTour::shared().setStepIndex(0); });
}

void FerrowaveApp::showWhatsNew() {
    bringMainForward();
    DispatchQueue::main().asyncAfter(fromSeconds(0.3), [this] { presentWhatsNew(); });
}

void FerrowaveApp::presentWhatsNew() {
    // One sheet at a time: an open one is brought to the front, and its content is not loaded
    // again.
    if (whatsNew_) return raise(*whatsNew_);
    QWidget* main = router_.window("main");
    // The lookup is made at this point because showWhatsNew() calls with a delay, during which the
    // window may have closed. Without a parent no sheet is made.
    if (!main) return;
    whatsNew_ = new WhatsNewView(WhatsNew::load(), main);
    whatsNew_->setAttribute(Qt::WA_DeleteOnClose);
    whatsNew_->show();
}

void FerrowaveApp::showBugReport() {
    // Done before the test for an open sheet, so the main window comes forward in both cases and
    // the sheet is raised after it.
    QWidget* main = bringMainForward();
    if (bugReport_) return raise(*bugReport_);
    if (!main) return;
    auto services = BugReportSheet::standardServices(devices(), alerts());
    // The note is kept in this object and not in the sheet, which deletes itself on closing.
    services.keptNote = bugReportNote_;
    bugReport_ = new BugReportSheet(std::move(services), main);
    bugReport_->setAttribute(Qt::WA_DeleteOnClose);
    bugReport_->show();
}

std::unique_ptr<QWidget> FerrowaveApp::makeOnboarding() {
    // The actions that take time receive a `done` callback from the view. It runs on the main
    // queue after a permission answer, 2.5 s after the audio service was restarted, or is passed
    // on to the driver installation.
    OnboardingView::Actions actions{
        .readStatus =
            [] {
                return Onboarding::Status{MicrophonePermission::status(), SystemAudioPermission::status(),
                                          DriverInstall::shared().currentState(), false};
            },
        .requestMicrophone =
            [this](std::function<void()> done) {
                // The answer itself is ignored: granted or refused, the devices are refreshed and
                // the view goes on. The hop to the main queue keeps the store on its thread
                // whichever thread the answer comes on.
                MicrophonePermission::request([this, done = std::move(done)](bool) {
                    DispatchQueue::main().async([this, done] {
                        devices().requestMicAndRefreshAll();
                        done();
                    });
                });
            },
        .requestSystemAudio =
            [](std::function<void()> done) {
                SystemAudioPermission::request([done = std::move(done)](bool) { DispatchQueue::main().async(done); });
            },
        .startDiscovery = [] { AirPlayTargetsModel::shared().start(); },
        .installDriver =
            [this](std::function<void()> done) {
                DriverInstall::shared().installEmbeddedDriverAndRecover(driverDevices(), alerts(), std::move(done));
            },
        .restartAudioService =
            [this](std::function<void()> done) {
                DriverInstall::shared().restartAudioService();
                // The audio system takes a moment to publish the driver's devices.
                DispatchQueue::main().asyncAfter(fromSeconds(2.5), [this, done = std::move(done)] {
                    devices().requestMicAndRefreshAll();
                    done();
                });
            },
        .finish =
            [this](bool tour) {
                // Stored before the window closes, so whatever the closing sets off already finds
                // the onboarding marked as shown. The tour comes last, since it brings the main
                // window forward.
                UserDefaults::standard().set(onboardingShownKey, true);
                if (QWidget* window = router_.window("onboarding")) window->close();
                if (tour) startTour();
            },
    };
    auto view = std::make_unique<OnboardingView>(std::move(actions));
    const QWidget* main = router_.window("main");
    if (main && main->isVisible() && main->screen())
        view->move(MainWindow::centredOver(main->frameGeometry(), view->size(), main->screen()->availableGeometry())
                       .topLeft());
    return view;
}

void FerrowaveApp::mainContentDisappeared() {
    // Without a tray icon the program stays regular, because its taskbar entry is then the way
    // back to it.
    if (menuBarExtra_->isPresent()) setActivationPolicy(ActivationPolicy::accessory);
}

void FerrowaveApp::terminate() { QCoreApplication::quit(); }

void FerrowaveApp::uninstall() {
    // Static, so the runners and the desktop outlive this call. They are made on the first call
    // and reused later, with the terminate callback bound to the object of that first call.
    static ShellRunner user;
    static PolkitRunner administrator;
    static UninstallDesktop desktop(UninstallDesktop::standardSetup(), LoginItem::shared(), user, administrator,
                                    [this] { terminate(); });
    UninstallFlow::run(DriverInstall::shared(), driverDevices(), alerts(), desktop);
}

// Replaces a stored "#7C3AED", in upper or lower case, with the default accent, once per settings
// store. Other accents stay as they are, and an unset one stays unset.
void FerrowaveApp::migrateAccent(UserDefaults& defaults) {
    // The value is optional: both unset and false differ from true and let the migration run.
    if (defaults.boolValue(accentMigratedKey) == true) return;
    if (const auto stored = defaults.stringValue(Color::accentKey)) {
        if (QString::fromStdString(*stored).toUpper() == QStringLiteral("#7C3AED"))
            defaults.set(Color::accentKey, std::string(Color::defaultAccentHex));
    }
    // Set even when nothing was replaced. "#7C3AED" is also the preset "Purple", and without this
    // mark a user who picks it would lose it at the next start.
    defaults.set(accentMigratedKey, true);
}

}  // namespace fw
