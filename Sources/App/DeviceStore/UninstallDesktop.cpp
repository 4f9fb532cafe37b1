// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/DeviceStore/UninstallDesktop.hpp"

#include <cstdlib>
#include <sstream>
#include <system_error>

#include "App/DeviceStore/DriverInstall.hpp"
#include "App/Shell/LoginItem.hpp"
#include "Foundation/Localization.hpp"

namespace fw {
namespace {

// Removes the program's package from a Debian desktop and reports how that went. A first dpkg
// query checks that the running executable belongs to the package; only then does the removal
// command run, and a second query decides the outcome. The commands are built as shell text and
// run through the two runners, each step starting in the callback of the one before, so the object
// and its runners must outlive the chain.
bool inPath(std::string_view program) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "");
    std::error_code ec;
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && std::filesystem::exists(std::filesystem::path(folder) / program, ec)) return true;
    return false;
}

using Removal = UninstallFlow::Desktop::Removal;

// Why the package stays, as the removal command ended.
std::string whyNotRemoved(const PrivilegedResult& command) {
    // Reached only when dpkg still lists the package, so even a command that succeeded needs a
    // reason here.
    switch (command.outcome) {
        case PrivilegedResult::Outcome::succeeded: return localized("laut dpkg ist es noch installiert");
        case PrivilegedResult::Outcome::cancelled: return localized("abgebrochen");
        case PrivilegedResult::Outcome::failed: break;
    }
    // A negative status is no exit status: spawnAndAwait gives -1 when the command could not be
    // started or awaited.
    if (command.status < 0) return localized("weder PackageKit noch pkexec gefunden");
    return localizedFormat("Status %d", command.status);
}

// dpkg's answer decides, whatever the command said: PackageKit's client ends with 0 when it never
// reached the daemon, and a failing command may still have removed the package.
Removal judged(const PrivilegedResult& command, const PrivilegedResult& query) {
    if (query.succeeded()) return {Removal::Outcome::removed, {}};
    if (query.outcome == PrivilegedResult::Outcome::failed && query.status == UninstallDesktop::stillInstalled)
        return {Removal::Outcome::failed, whyNotRemoved(command)};
    // Covers the query's exit 2 as well as a query that never ran: without an answer the package
    // is not reported as removed.
    return {Removal::Outcome::failed, localized("dpkg ließ sich nicht fragen, ob es entfernt ist")};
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
    // On an error the path stays empty, and ownsQuery then builds no query.
    setup.executable = std::filesystem::read_symlink("/proc/self/exe", ec);
    setup.packageKit = inPath("pkcon");
    // An empty variable counts as unset, so the root stays "/".
    if (const char* root = std::getenv("FERROWAVE_DPKG_ROOT"); root && *root) setup.root = root;
    return setup;
}

namespace {

// dpkg's own query tool, on the database below the root (the system's without a flag).
std::string dpkgQuery(const UninstallDesktop::Setup& setup) {
    if (setup.root == "/") return "dpkg-query";
    return "dpkg-query --admindir=" + DriverInstall::shellQuoted((setup.root / "var/lib/dpkg").string());
}

}  // namespace

std::optional<std::string> UninstallDesktop::ownsQuery(const Setup& setup) {
    if (setup.executable.empty()) return std::nullopt;
    // Compares the paths as text, without touching the disk. With root /tmp/r,
    // /tmp/r/usr/bin/ferrowave becomes usr/bin/ferrowave, while /usr/bin/ferrowave becomes
    // ../../usr/bin/ferrowave and is turned away as outside the root.
    const auto inRoot = setup.executable.lexically_relative(setup.root);
    if (inRoot.empty() || *inRoot.begin() == "..") return std::nullopt;
    // The leading slash is put back because dpkg lists paths as seen from its root. grep matches
    // the whole line literally, and its status is the pipeline's, so a failing dpkg-query counts
    // as no match.
    return dpkgQuery(setup) + " -L " + std::string(packageName) + " 2>/dev/null | grep -qxF " +
           DriverInstall::shellQuoted(("/" / inRoot).string());
}

// An unknown package makes dpkg-query end with 1 and print nothing, which is why 1 still counts as
// an answer and the empty status as gone. An "installed" status matches no case and falls through
// to exit 1.
std::string UninstallDesktop::removedQuery(const Setup& setup) {
    // Exit 0: no package of that name has its files on the system (never installed, removed, or only
    // its configuration kept); 1 (stillInstalled): it has; anything else: dpkg could not answer.
    return "status=$(" + dpkgQuery(setup) + " -W -f='${db:Status-Status}' " + std::string(packageName) +
           " 2>/dev/null); answered=$?; [ $answered -le 1 ] || exit 2; case \"$status\" in ''|not-installed|config-files) "
           "exit 0;; esac; exit 1";
}

void UninstallDesktop::removeApplication(std::function<void(Removal)> completion) {
    const auto owns = ownsQuery(setup_);
    if (!owns) {
        completion({Removal::Outcome::notInstalled, {}});
        return;
    }
    user_.run(*owns, [this, completion = std::move(completion)](PrivilegedResult answer) mutable {
        // Any other end, a query that could not run included, leaves the package alone and is
        // reported as notInstalled.
        if (answer.succeeded())
            remove(std::move(completion));
        else
            completion({Removal::Outcome::notInstalled, {}});
    });
}

void UninstallDesktop::remove(std::function<void(Removal)> completion) {
    const std::string package(packageName);
    // Runs however the removal command ended; its result is carried along only to word a failure.
    auto ask = [this, completion = std::move(completion)](PrivilegedResult command) {
        user_.run(removedQuery(setup_), [command, completion](PrivilegedResult query) {
            completion(judged(command, query));
        });
    };
    // Nobody can answer a prompt here, hence --noninteractive and -y.
    if (setup_.packageKit)
        user_.run("pkcon --noninteractive remove " + package, std::move(ask));
    else
        administrator_.run("apt-get remove -y " + package, std::move(ask));
}

void UninstallDesktop::unregisterLoginItem() { loginItem_.unregisterItem(); }

void UninstallDesktop::terminate() {
    // Calling an empty std::function would throw.
    if (terminate_) terminate_();
}

}  // namespace fw
