// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "App/DeviceStore/ModalAlerts.hpp"
#include "App/DeviceStore/PrivilegedRunner.hpp"
#include "App/PatchRuntime/DriverStatus.hpp"
#include "Foundation/UUID.hpp"

namespace fw {

/// The companion driver on this machine: the bundle "Ferrowave.driver" in the audio server's plug-in
/// folder, from which the server publishes every patch's virtual device. Decides in which state the
/// installed driver is, installs or updates it from the copy the program ships, as the user (the
/// folder is the user's own), restarts the audio server so that it loads it, and brings the patches that were running
/// back afterwards. Nothing here waits on the main queue: each step goes on in its completion.
///
/// Nothing is stored: the state is decided afresh on every call. Patch stores see it as their
/// `DriverStatus`. What it keeps is whether an uninstall is under way.
/// Thread: main queue.
class DriverInstall : public DriverStatus {
public:
    using DriverState = DriverStatus::State;

    static constexpr std::string_view embeddedBundleName = "Ferrowave.driver";
    /// Where a bundle states its version, below the bundle's folder.
    static constexpr std::string_view versionFile = "Contents/Info.plist";
    static constexpr std::string_view versionKey = "CFBundleShortVersionString";

    /// Where the driver is installed and where the program's shipped copy may be.
    struct Locations {
        /// The installed bundle: "Ferrowave.driver" in the audio server's plug-in folder.
        std::filesystem::path installedDriver;
        /// Folders that may hold the shipped "Ferrowave.driver", tried in order.
        std::vector<std::filesystem::path> embeddedFolders;

        /// The program's: the bundle in the audio server's plug-in folder; the shipped copy in the program's
        /// resources, else in the "PlugIns" folder beside them.
        static Locations standard();
    };

    /// What installing and removing the driver do with the patches. The device store implements it.
    class Devices {
    public:
        struct Patch {
            UUID id;
            bool isRunning = false;
        };

        virtual ~Devices() = default;

        /// The patches in list order.
        virtual std::vector<Patch> patches() const = 0;
        /// Clears the patch's excluded sources, then rebuilds it with the reason "Start".
        virtual void start(const UUID& patch) = 0;
        virtual void stop(const UUID& patch) = 0;
        /// The microphone check and refresh of every patch, then the resumption pass.
        virtual void requestMicAndRefreshAll() = 0;
        /// From now on nothing is saved: neither a pending or later save nor the one at termination
        /// writes devices.json or scenarios.json, nor the driver's device list.
        virtual void disableSaving() = 0;
    };

    DriverInstall(Locations locations, PrivilegedRunner& runner);
    ~DriverInstall() override = default;
    DriverInstall(const DriverInstall&) = delete;
    DriverInstall& operator=(const DriverInstall&) = delete;

    /// The program's: the standard locations and a runner that runs the commands as the user.
    static DriverInstall& shared();

    /// In this order: missing without a file or folder at the installed path, outdated when an update
    /// is available, installedNotLoaded while the audio server has no plug-in object for the driver,
    /// else running.
    DriverState currentState() const override;
    /// The audio server has a plug-in object for the driver, whatever its version.
    bool isLoaded() const;

    /// True when both versions can be read and the shipped copy's is greater by numeric comparison
    /// (1.10 after 1.9); an older shipped copy never counts.
    bool updateAvailable() const;
    /// The shipped copy: the first candidate folder holding a "Ferrowave.driver".
    std::optional<std::filesystem::path> embeddedDriverURL() const;
    const std::filesystem::path& installedDriverPath() const noexcept { return locations_.installedDriver; }
    std::optional<std::string> installedVersion() const;
    std::optional<std::string> embeddedVersion() const;

    /// The string under "CFBundleShortVersionString" in the bundle's Contents/Info.plist; nothing when
    /// the file is missing, unreadable or larger than CompanionDriver::maxFileBytes (logged), or the value
    /// is absent or not a string. The file is read again only once it changed (its identity, size or
    /// modification time); otherwise the answer of its last reading stands. Thread: any.
    static std::optional<std::string> bundleVersion(const std::filesystem::path& bundle);
    /// A version for the user: the version, or "?" when there is none.
    static std::string versionText(const std::optional<std::string>& version);

    using Completion = PrivilegedRunner::Completion;

    /// Runs the command through the runner; `completion` learns how it ended. Refused (failed, -1) when the
    /// simulated audio system's plug-in folder, ours, is a link.
    void runPrivileged(const std::string& command, Completion completion);
    /// Replaces the installed driver by the bundle at `source` and, when that succeeded, restarts the
    /// audio server, then calls `completion`. The copy goes to a temporary path first, so a failed
    /// copy leaves the installed driver as it was.
    void install(const std::filesystem::path& source, Completion completion);
    /// Removes the installed driver and, when that succeeded, restarts the audio server, then calls
    /// `completion`.
    void remove(Completion completion);
    /// The audio server loads its plug-ins again. It belongs to the user, so no rights are asked for.
    void restartAudioService();

    /// Installs the shipped copy, keeps which patches ran, and brings them back: 2.5 s after the
    /// install every patch is refreshed, 1.5 s later the remembered patches that do not run by then
    /// are started. Both steps run also when the install failed, which is reported through `alerts`;
    /// `finished` (which may be empty) is called once that report is answered. Without a shipped copy
    /// nothing happens and `finished` is called at once. `alerts` must outlive the install.
    void installEmbeddedDriverAndRecover(const std::shared_ptr<Devices>& devices, ModalAlerts& alerts,
                                         std::function<void()> finished = {});
    /// At launch: offers to install a missing driver or to update an outdated one; silent without a
    /// shipped copy, for the other states and while an uninstall is under way. `alerts` must outlive the
    /// offer and the install.
    void offerInstallIfMissing(const std::shared_ptr<Devices>& devices, ModalAlerts& alerts);
    /// An uninstall the user confirmed (true) or one that stopped short of removing the driver (false):
    /// meanwhile the launch's offer, due a moment after the window opens, would bring back what the
    /// uninstall removes.
    void setUninstalling(bool uninstalling) noexcept { uninstalling_ = uninstalling; }

    /// Tells the user that an install or update was cancelled or failed, then calls `then` (which may
    /// be empty) once the alert is answered; for a success only `then`.
    static void reportInstallFailure(ModalAlerts& alerts, const PrivilegedResult& result,
                                     std::function<void()> then = {});

    /// The path in single quotes, each single quote inside written as '\''.
    static std::string shellQuoted(std::string_view path);
    std::string installCommand(const std::filesystem::path& source) const;
    std::string removeCommand() const;

private:
    Locations locations_;
    PrivilegedRunner& runner_;
    bool uninstalling_ = false;
};

}  // namespace fw
