// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QObject>
#include <QPointer>
#include <memory>
#include <string_view>

#include "App/DeviceStore/DevicesStore.hpp"
#include "App/Shell/FirstRunLauncher.hpp"
#include "Foundation/Subscription.hpp"
#include "UI/Shell/FerrowaveAppDelegate.hpp"
#include "UI/Windows/WindowRouter.hpp"

namespace fw {

class BugReportSheet;
class HotkeyBackend;
class MenuBarExtra;
class QtModalAlerts;
class SingleInstance;
class Updater;
class UserDefaults;
class WhatsNewView;
struct SettingsServices;

/// The application object: the start-up steps before any window exists, the one device store of the
/// process, the scenes opened by id, the menu-bar extra and the activation policy.
///
/// Scenes: "main" (the main window, the first one shown), "settings" (the settings window),
/// "streamerPult" (the floating stream bar, from the main window's "Fenster" menu) and "onboarding" (the
/// first-run pager, opened by the first-run launcher and from the help menu).
/// Thread: GUI thread (main queue).
class FerrowaveApp final : public QObject {
public:
    /// With a Dock icon and a menu bar (regular), or reachable only from the menu-bar extra.
    /// Linux shows a windowless program in no dock, so the policy is kept for the program's rules only.
    enum class ActivationPolicy { regular, accessory };

    static constexpr std::string_view menuBarIconEnabledKey = "menuBarIconEnabled";
    /// The user default naming the patch selected last (its id), selected again at the next start.
    static constexpr std::string_view selectedPatchKey = "selectedPatchID";

    struct Options {
        LaunchOptions launch;
        /// Whether a second start ends itself (tests make several application objects in one process).
        bool singleInstance = true;
        /// Whether the desktop shows a tray; taken from the desktop unless a test says.
        std::optional<bool> trayAvailable;
        /// Whether the hot keys are registered with the desktop (tests keep off the desktop's keys).
        bool globalHotkeys = true;
    };

    /// In order: the delegate; "menuBarIconEnabled" (default on); the single-instance guard, which may
    /// end the process here; the brand fonts; the built-in effect units; the accent migration.
    explicit FerrowaveApp(Options options);
    ~FerrowaveApp() override;

    /// Inserts the menu-bar extra and opens the main window — or, started at login (the autostart
    /// entry's argument) with the extra present, resumes the patches that ran and stays in the tray.
    /// "Launching finished" follows on the next turn of the event loop.
    void start();

    /// The one device store, made by whichever scene or command needs it first.
    DevicesStore& devices();
    bool hasDevices() const noexcept { return devices_ != nullptr; }

    WindowRouter& router() noexcept { return router_; }
    FerrowaveAppDelegate& delegate() noexcept { return delegate_; }
    MenuBarExtra& menuBarExtra() noexcept { return *menuBarExtra_; }
    SingleInstance* singleInstance() noexcept { return singleInstance_.get(); }
    ModalAlerts& alerts();
    /// The device store as the driver installation recovers its patches; valid while this object lives.
    std::shared_ptr<DriverInstall::Devices> driverDevices();
    /// The updater behind "Nach Updates suchen …", made on first use.
    Updater& updater();
    /// What the settings window works with, made on first use.
    SettingsServices& settingsServices();
    /// Opens the settings window, or raises it.
    void openSettings();
    /// The help menu's entries: the onboarding, the guided tour over the main window (brought to the
    /// front first), the release notes as a sheet on the main window, the bug report. A sheet that is
    /// open already is raised, whatever other dialog is up.
    void openOnboarding();
    void startTour();
    void showWhatsNew();
    void showBugReport();
    /// The release-notes sheet at once, on the main window when it is there (the first-run launcher's step).
    void presentWhatsNew();
    /// "Ferrowave deinstallieren …": asks, then removes driver, autostart entry, data, settings and package.
    void uninstall();

    ActivationPolicy activationPolicy() const noexcept { return activationPolicy_; }
    void setActivationPolicy(ActivationPolicy policy) { activationPolicy_ = policy; }

    /// The main window's content came on screen: regular application, the icon after this task, and
    /// the opener registered.
    void mainContentAppeared();
    /// It left the screen: an accessory application while the menu-bar extra is there.
    void mainContentDisappeared();

    /// The ordinary termination: the event loop ends, and the device store saves and stops.
    void terminate();

    /// Replaces the old default accent "#7C3AED" (any case) by "#9D7BFF", once per installation:
    /// a user who later picks that colour keeps it.
    static void migrateAccent(UserDefaults& defaults);

private:
    bool startedAtLogin() const;
    void followProgramLists();
    /// The main window, shown and raised.
    QWidget* bringMainForward();
    std::unique_ptr<QWidget> makeOnboarding();

    Options options_;
    FerrowaveAppDelegate delegate_;
    std::unique_ptr<SingleInstance> singleInstance_;
    // Before the store, which registers through it, and kept until after the store is gone.
    std::unique_ptr<HotkeyBackend> hotKeys_;
    // Declared before the windows, so that they go before the store they show.
    std::unique_ptr<DevicesStore> devices_;
    std::unique_ptr<QtModalAlerts> alerts_;
    // After the store, so that the handle expires first; before the router, so that the windows go first.
    std::shared_ptr<DriverInstall::Devices> driverDevices_;
    std::unique_ptr<Updater> updater_;
    std::unique_ptr<SettingsServices> settingsServices_;
    WindowRouter router_;
    FirstRunLauncher launcher_;
    std::unique_ptr<MenuBarExtra> menuBarExtra_;
    QPointer<WhatsNewView> whatsNew_;
    QPointer<BugReportSheet> bugReport_;
    /// The note of a bug report closed unsent, for the next one.
    std::shared_ptr<std::string> bugReportNote_ = std::make_shared<std::string>();
    ActivationPolicy activationPolicy_ = ActivationPolicy::regular;
    Subscription menuBarIconSetting_;
    Subscription programListsFollowed_;
    Subscription selectionKept_;
    std::vector<Subscription> programLists_;
    std::vector<Subscription> airPlayFollowed_;
    Subscription accentSetting_;
};

}  // namespace fw
