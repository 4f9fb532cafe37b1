// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/DeviceStore/UninstallDesktop.hpp"

#include <cstdlib>
#include <sstream>
#include <system_error>

#include "App/Shell/LoginItem.hpp"
#include "Foundation/FileIO.hpp"
#include "Foundation/Localization.hpp"

namespace fw {
namespace {

bool inPath(std::string_view program) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "");
    std::error_code ec;
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && std::filesystem::exists(std::filesystem::path(folder) / program, ec)) return true;
    return false;
}

UninstallFlow::Desktop::Removal judged(const PrivilegedResult& result) {
    using Outcome = UninstallFlow::Desktop::Removal::Outcome;
    switch (result.outcome) {
        case PrivilegedResult::Outcome::succeeded: return {Outcome::removed, {}};
        case PrivilegedResult::Outcome::cancelled: return {Outcome::failed, localized("abgebrochen")};
        case PrivilegedResult::Outcome::failed: break;
    }
    if (result.status < 0) return {Outcome::failed, localized("weder PackageKit noch pkexec gefunden")};
    return {Outcome::failed, localizedFormat("Status %d", result.status)};
}

}  // namespace

UninstallDesktop::UninstallDesktop(Setup setup, LoginItem& loginItem, PrivilegedRunner& user,
                                   PrivilegedRunner& administrator, std::function<void()> terminate)
    : setup_(std::move(setup)),
      loginItem_(loginItem),
      user_(user),
      administrator_(administrator),
      terminate_(std::move(terminate)) {}

UninstallDesktop::Setup UninstallDesktop::standardSetup() {
    Setup setup;
    std::error_code ec;
    setup.executable = std::filesystem::read_symlink("/proc/self/exe", ec);
    setup.packageKit = inPath("pkcon");
    if (const char* root = std::getenv("FERROWAVE_DPKG_ROOT"); root && *root) {
        setup.root = root;
        setup.dpkgInfo = setup.root / "var/lib/dpkg/info";
    }
    return setup;
}

bool UninstallDesktop::isPackaged(const std::filesystem::path& executable, const std::filesystem::path& dpkgInfo,
                                  const std::filesystem::path& root) {
    const auto list = FileIO::readText(dpkgInfo / (std::string(packageName) + ".list"));
    if (!list || executable.empty()) return false;
    std::istringstream lines(*list);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && (root / std::filesystem::path(line).relative_path()) == executable) return true;
    return false;
}

void UninstallDesktop::unregisterLoginItem() { loginItem_.unregisterItem(); }

void UninstallDesktop::removeApplication(std::function<void(Removal)> completion) {
    if (!isPackaged(setup_.executable, setup_.dpkgInfo, setup_.root)) {
        completion({Removal::Outcome::notInstalled, {}});
        return;
    }
    const std::string package(packageName);
    auto judge = [completion = std::move(completion)](PrivilegedResult result) { completion(judged(result)); };
    if (setup_.packageKit)
        user_.run("pkcon --noninteractive remove " + package, std::move(judge));
    else
        administrator_.run("apt-get remove -y " + package, std::move(judge));
}

void UninstallDesktop::terminate() {
    if (terminate_) terminate_();
}

}  // namespace fw
