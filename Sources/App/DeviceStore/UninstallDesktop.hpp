// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "App/DeviceStore/PrivilegedRunner.hpp"
#include "App/DeviceStore/UninstallFlow.hpp"

namespace fw {

class LoginItem;

/// What the uninstall asks of a Debian desktop: the autostart entry goes, and the program's package is
/// removed through PackageKit where it is installed, else through polkit's pkexec and apt-get. Whether
/// the program is the package's, and whether the package is gone afterwards, are dpkg's answers, not the
/// command's. A program run from a build folder is no package's, and the build stays.
/// Thread: main queue.
class UninstallDesktop final : public UninstallFlow::Desktop {
public:
    static constexpr std::string_view packageName = "ferrowave";
    /// The status removedQuery() ends with while the package's files are still installed.
    static constexpr int stillInstalled = 1;

    struct Setup {
        /// This program, as it runs (e.g. /usr/bin/ferrowave).
        std::filesystem::path executable;
        /// PackageKit's command-line client is installed (it asks for the rights itself).
        bool packageKit = false;
        /// The root dpkg installed into, with its own database below it; "/" for the system's packages.
        std::filesystem::path root = "/";
    };

    /// `user` runs a command as the user (pkcon, dpkg-query), `administrator` with an administrator's
    /// password.
    UninstallDesktop(Setup setup, LoginItem& loginItem, PrivilegedRunner& user, PrivilegedRunner& administrator,
                     std::function<void()> terminate);

    /// This process's executable, and PackageKit's client where it is in PATH. $FERROWAVE_DPKG_ROOT names
    /// another root dpkg installed into (the package test installs into a scratch root).
    static Setup standardSetup();

    /// The shell command that asks dpkg whether the package "ferrowave" has the executable among its
    /// files: status 0 when it has. Nothing for an executable outside the root.
    static std::optional<std::string> ownsQuery(const Setup& setup);
    /// The shell command that asks dpkg whether the package is gone: status 0 when it is, stillInstalled
    /// while its files are there, another status when dpkg could not answer.
    static std::string removedQuery(const Setup& setup);

    void unregisterLoginItem() override;
    void removeApplication(std::function<void(Removal)> completion) override;
    void terminate() override;

private:
    void remove(std::function<void(Removal)> completion);

    Setup setup_;
    LoginItem& loginItem_;
    PrivilegedRunner& user_;
    PrivilegedRunner& administrator_;
    std::function<void()> terminate_;
};

}  // namespace fw
