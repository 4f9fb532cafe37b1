// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include "App/DeviceStore/PrivilegedRunner.hpp"
#include "App/DeviceStore/UninstallFlow.hpp"

namespace fw {

class LoginItem;

/// What the uninstall asks of a Debian desktop: the autostart entry goes, and the program's package is
/// removed through PackageKit where it is installed, else through polkit's pkexec and apt-get. A program
/// run from a build folder is no package's, and the build stays.
/// Thread: main queue.
class UninstallDesktop final : public UninstallFlow::Desktop {
public:
    static constexpr std::string_view packageName = "ferrowave";

    struct Setup {
        /// This program, as the package lists it (e.g. /usr/bin/ferrowave).
        std::filesystem::path executable;
        /// dpkg's lists of each package's files.
        std::filesystem::path dpkgInfo = "/var/lib/dpkg/info";
        /// PackageKit's command-line client is installed (it asks for the rights itself).
        bool packageKit = false;
        /// The root dpkg's lists are relative to: "/" for the system's own packages.
        std::filesystem::path root = "/";
    };

    /// `user` runs a command as the user (pkcon), `administrator` with an administrator's password.
    UninstallDesktop(Setup setup, LoginItem& loginItem, PrivilegedRunner& user, PrivilegedRunner& administrator,
                     std::function<void()> terminate);

    /// This process's executable, and PackageKit's client where it is in PATH. $FERROWAVE_DPKG_ROOT names
    /// another root dpkg installed into, with its own database (the package test installs into a scratch root).
    static Setup standardSetup();
    /// Whether dpkg lists `executable`, below `root`, among the files of the package "ferrowave".
    static bool isPackaged(const std::filesystem::path& executable, const std::filesystem::path& dpkgInfo,
                           const std::filesystem::path& root = "/");

    void unregisterLoginItem() override;
    void removeApplication(std::function<void(Removal)> completion) override;
    void terminate() override;

private:
    Setup setup_;
    LoginItem& loginItem_;
    PrivilegedRunner& user_;
    PrivilegedRunner& administrator_;
    std::function<void()> terminate_;
};

}  // namespace fw
