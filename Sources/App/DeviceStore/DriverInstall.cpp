// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/DeviceStore/DriverInstall.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <mutex>
#include <system_error>
#include <tuple>

#include "App/DeviceStore/ShellRunner.hpp"
#include "CoreAudio/AudioServer.hpp"
#include "CoreAudio/CompanionDriver.hpp"
#include "FerrowaveCore/Devices/DriverProbe.hpp"
#include "FerrowaveCore/Logging/FWLog.hpp"
#include "Foundation/DecodingError.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "Foundation/FileIO.hpp"
#include "Foundation/Localization.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/PlistValue.hpp"
#include "Foundation/TextCompare.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;

// Counted from the moment the install's completion runs. By then `install` has already asked for
// the audio server's restart, so this is the time the server gets before the patches are
// refreshed.
constexpr Duration kRefreshAfterInstall = 2500ms;
// Starts only once the refresh has been called, so the remembered patches are started about 2.5 s
// + 1.5 s = 4 s after the install ended.
constexpr Duration kRestartAfterRefresh = 1500ms;

// A file or a folder; a link counts by what it points at.
bool existsAt(const std::filesystem::path& path) {
    // The overload with an error code does not throw. A path that cannot be examined, for instance
    // for lack of permission, counts as absent.
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

}  // namespace

DriverInstall::Locations DriverInstall::Locations::standard() {
    // With resources in "/a/Resources", the candidates are "/a/Resources" and then "/a/PlugIns".
    const std::filesystem::path resources = Paths::resources();
    return {AudioServer::plugInFolder() / embeddedBundleName, {resources, resources.parent_path() / "PlugIns"}};
}

// The runner is held by reference and must outlive this object. The object in turn must outlive a
// running command, because the completions of `install` and `remove` capture `this`.
DriverInstall::DriverInstall(Locations locations, PrivilegedRunner& runner)
    : locations_(std::move(locations)), runner_(runner) {}

DriverInstall& DriverInstall::shared() {
    // The plug-in folder and PipeWire's fragment are the user's own on both back ends: no password.
    static ShellRunner shell;
    // Declared after `shell`, to which it keeps a reference: statics are destroyed in reverse
    // order, so the runner goes last.
    static DriverInstall install(Locations::standard(), shell);
    return install;
}

// --- State and versions ------------------------------------------------------------------------------

DriverInstall::DriverState DriverInstall::currentState() const {
    // The order decides when several states apply. A driver that is both older than the shipped
    // one and not loaded reports `outdated`, and so does an older one that is loaded. A driver
    // whose version cannot be read is never outdated and is judged by the load check alone.
    if (!existsAt(locations_.installedDriver)) return DriverState::missing;
    if (updateAvailable()) return DriverState::outdated;
    if (!isLoaded()) return DriverState::installedNotLoaded;
    return DriverState::running;
}

bool DriverInstall::isLoaded() const { return DriverProbe::plugInObjectID() != kAudioObjectUnknown; }

bool DriverInstall::updateAvailable() const {
    const auto installed = installedVersion();
    if (!installed) return false;
    const auto shipped = embeddedVersion();
    // Equal versions compare as 0 and are no update. A shipped copy without a readable version is
    // none either.
    return shipped && numericCompare(*shipped, *installed) > 0;
}

std::optional<std::filesystem::path> DriverInstall::embeddedDriverURL() const {
    // Only existence is tested, so a bundle in an earlier folder hides the later ones even when
    // its version cannot be read.
    for (const auto& folder : locations_.embeddedFolders)
        if (auto candidate = folder / embeddedBundleName; existsAt(candidate)) return candidate;
    return std::nullopt;
}

std::optional<std::string> DriverInstall::installedVersion() const {
    return bundleVersion(locations_.installedDriver);
}

std::optional<std::string> DriverInstall::embeddedVersion() const {
    const auto shipped = embeddedDriverURL();
    return shipped ? bundleVersion(*shipped) : std::nullopt;
}

std::optional<std::string> DriverInstall::bundleVersion(const std::filesystem::path& bundle) {
    // Every state query asks (each rebuild of a patch does): the file is read again only once it changed.
    using Stamp = std::tuple<dev_t, ino_t, off_t, std::int64_t, std::int64_t>;
    // Guards `known`, since any thread may ask. It stays locked while the file is read, so threads
    // asking at the same time do not parse the same change twice.
    static std::mutex mutex;
    // Keyed by the path of the version file, so the installed and the shipped bundle have separate
    // entries. An empty answer is kept as well: a stable file that cannot be read is parsed and
    // logged once, not on every query.
    static std::map<std::filesystem::path, std::pair<Stamp, std::optional<std::string>>> known;
    const auto file = bundle / versionFile;
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) return std::nullopt;
    // Taken before the file is read. If the file changes during the reading, the result is filed
    // under the old stamp, and the next query sees a different one and reads again.
    const Stamp stamp{status.st_dev, status.st_ino, status.st_size, status.st_mtim.tv_sec, status.st_mtim.tv_nsec};
    std::lock_guard lock(mutex);
    if (const auto found = known.find(file); found != known.end() && found->second.first == stamp)
        return found->second.second;
    std::optional<std::string> result;
    try {
        // Refused by its size before a byte is read.
        const auto bytes = FileIO::readExisting(file, CompanionDriver::maxFileBytes);
        const auto info = bytes ? std::optional(PlistValue::parseBounded(*bytes)) : std::nullopt;
        // `version` points into `info`, so the string has to be taken while `info` is alive.
        const PlistValue* version = info ? info->find(versionKey) : nullptr;
        if (version) result = version->string();
    } catch (const FileError& error) {
        // Nothing is passed on to the caller: `result` stays empty and the function carries on to
        // the caching below.
        FWLog::warn(FWLog::Category::app, fmt::format("Treiber-Version nicht lesbar: {}", error.what()));
    } catch (const DecodingError& error) {
        FWLog::warn(FWLog::Category::app,
                    fmt::format("Treiber-Version nicht lesbar: {} ({})", file.string(), error.description()));
    }
    // A file changed within the file system's time resolution of now could change again under the same
    // stamp: it is trusted only once it has stood still that long (real time, as the file's).
    if (std::time(nullptr) - status.st_mtim.tv_sec >= 2)
        known.insert_or_assign(file, std::pair(stamp, result));
    else
        known.erase(file);
    // The age test above counts whole seconds. A file modified in second 100 and read in 101 gives
    // 1 and is not remembered; read in 102 it gives 2 and is. A modification time in the future
    // gives a negative age, so such a file is read on every call until the clock has passed it.
    return result;
}

std::string DriverInstall::versionText(const std::optional<std::string>& version) { return version.value_or("?"); }

// --- Commands --------------------------------------------------------------------------------------------

std::string DriverInstall::shellQuoted(std::string_view path) {
    // Inside single quotes a shell expands nothing, so spaces, `$` and `;` in a path stay literal.
    // Only the single quote itself needs care.
    std::string quoted = "'";
    for (char c : path) {
        // Closes the quoted text, adds an escaped quote and opens it again: a'b becomes 'a'\''b',
        // which the shell reads as one word.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

// The copy lands beside the installed bundle first and replaces it only once complete: a failed
// copy keeps the driver that was there. The plug-in folder may not exist yet on a fresh system.
std::string DriverInstall::installCommand(const std::filesystem::path& source) const {
    const auto& installed = locations_.installedDriver;
    const std::string target = shellQuoted(installed.string());
    // The suffix is added before quoting, so it becomes part of the name. The staged copy lies in
    // the same folder as the target, which makes the final `mv` a plain rename.
    const std::string staged = shellQuoted(installed.string() + ".new");
    // Each step runs only when the one before succeeded. Both `rm -rf` matter: with a directory
    // left at the staged path, `cp -R` would copy into it, and with the old bundle still in place,
    // `mv` would move the new one inside it.
    return "mkdir -p " + shellQuoted(installed.parent_path().string()) + " && rm -rf " + staged + " && cp -R " +
           shellQuoted(source.string()) + " " + staged + " && rm -rf " + target + " && mv " + staged + " " + target;
}

// `rm -rf` also succeeds when nothing is there, so removing a missing driver counts as a success
// and restarts the audio server.
std::string DriverInstall::removeCommand() const { return "rm -rf " + shellQuoted(locations_.installedDriver.string()); }

void DriverInstall::runPrivileged(const std::string& command, Completion completion) {
    // The simulated audio system's plug-in folder is ours, and nothing is deleted or written through a
    // link there. PipeWire's folder of fragments is the user's configuration, which may well be linked.
    const auto& bundle = locations_.installedDriver;
    if (bundle.parent_path() == Paths::halPlugIns())
        if (const auto link = FileIO::linkOnTheWay(bundle.parent_path(), bundle)) {
            FWLog::warn(FWLog::Category::app,
                        fmt::format("Treiber nicht installiert oder entfernt: {} ist eine Verknüpfung", link->string()));
            // Posted instead of called directly, so the caller has returned before its completion
            // runs. The status of -1 makes `reportInstallFailure` say that the command could not
            // be started.
            DispatchQueue::main().async([completion = std::move(completion)] {
                if (completion) completion({PrivilegedResult::Outcome::failed, -1});
            });
            return;
        }
    runner_.run(command, std::move(completion));
}

void DriverInstall::install(const std::filesystem::path& source, Completion completion) {
    runPrivileged(installCommand(source), [this, completion = std::move(completion)](PrivilegedResult result) {
        // Comes before `completion`, so whoever waits for it can count on the restart having been
        // requested. After a failure the server is left alone.
        if (result.succeeded()) restartAudioService();
        if (completion) completion(result);
    });
}

void DriverInstall::remove(Completion completion) {
    runPrivileged(removeCommand(), [this, completion = std::move(completion)](PrivilegedResult result) {
        if (result.succeeded()) restartAudioService();
        if (completion) completion(result);
    });
}

void DriverInstall::restartAudioService() { AudioServer::restart(); }

// --- Install and recover -----------------------------------------------------------------------------

void DriverInstall::installEmbeddedDriverAndRecover(const std::shared_ptr<Devices>& devices, ModalAlerts& alerts,
                                                    std::function<void()> finished) {
    // Noted before the install, because afterwards `isRunning` may no longer tell what the user
    // had running.
    std::vector<UUID> wereRunning;
    for (const auto& patch : devices->patches())
        if (patch.isRunning) wereRunning.push_back(patch.id);
    const auto source = embeddedDriverURL();
    if (!source) {
        if (finished) finished();
        return;
    }

    // The weak pointer keeps a pending recovery from holding the store alive. The lambda is
    // `mutable` because `finished` is moved out of it at the end.
    install(*source, [weak = std::weak_ptr(devices), wereRunning, &alerts,
                      finished = std::move(finished)](PrivilegedResult result) mutable {
        DispatchQueue::main().asyncAfter(kRefreshAfterInstall, [weak, wereRunning] {
            const auto store = weak.lock();
            if (!store) return;
            store->requestMicAndRefreshAll();
            DispatchQueue::main().asyncAfter(kRestartAfterRefresh, [weak, wereRunning] {
                // Locked anew, since the store may have gone during the second delay.
                const auto store = weak.lock();
                if (!store) return;
                // The list is read again: a patch deleted in the meantime is not started, and one
                // added since is not among the remembered ones.
                for (const auto& patch : store->patches()) {
                    const bool remembered =
                        std::find(wereRunning.begin(), wereRunning.end(), patch.id) != wereRunning.end();
                    // The refresh may already have brought the patch back, and starting it again
                    // would rebuild a running patch.
                    if (remembered && !patch.isRunning) store->start(patch.id);
                }
            });
        });
        // After scheduling: the recovery counts from the install's end, not from when the alert closes.
        reportInstallFailure(alerts, result, std::move(finished));
    });
}

void DriverInstall::offerInstallIfMissing(const std::shared_ptr<Devices>& devices, ModalAlerts& alerts) {
    if (uninstalling_ || !embeddedDriverURL()) return;
    ModalAlert offer;
    // Two of the four states return, so `offer` is filled whenever the code below shows it.
    switch (currentState()) {
        case DriverState::running:
        case DriverState::installedNotLoaded: return;
        case DriverState::missing:
            offer = {localized("Audiotreiber installieren?"),
                     localizedFormat("Ferrowave braucht seinen Audiotreiber, um virtuelle Geräte bereitzustellen — "
                                     "ohne ihn kann kein Patch laufen. Die Installation kopiert ihn nach %s und "
                                     "lädt ihn ins Audiosystem.",
                                     locations_.installedDriver.parent_path().string()),
                     {localized("Installieren"), localized("Später")}};
            break;
        case DriverState::outdated:
            offer = {localized("Audiotreiber aktualisieren?"),
                     localizedFormat("Diese App-Version bringt Treiber %s mit — installiert ist %s. Das Update "
                                     "lädt ihn im Audiosystem neu.",
                                     versionText(embeddedVersion()), versionText(installedVersion())),
                     {localized("Aktualisieren"), localized("Später")}};
            break;
    }
    // The index follows the order of the buttons given above: 0 installs or updates, anything else
    // leaves the driver as it is. The captured `devices` keeps the store alive while the offer is
    // open.
    alerts.show(offer, [this, devices, &alerts](std::size_t button) {
        if (button == 0) installEmbeddedDriverAndRecover(devices, alerts);
    });
}

void DriverInstall::reportInstallFailure(ModalAlerts& alerts, const PrivilegedResult& result,
                                         std::function<void()> then) {
    using Outcome = PrivilegedResult::Outcome;
    if (result.outcome == Outcome::succeeded) {
        if (then) then();
        return;
    }
    ModalAlert alert;
    alert.style = ModalAlert::Style::warning;
    // Tested before the status, so a cancelled run is reported as such whatever number it carries.
    if (result.outcome == Outcome::cancelled) {
        alert.title = localized("Treiber-Installation abgebrochen");
        alert.message = localized("Die Installation wurde abgebrochen — am Treiber hat sich nichts geändert.");
    } else if (result.status < 0) {
        alert.title = localized("Treiber-Installation fehlgeschlagen");
        alert.message = localized("Der Installationsbefehl ließ sich nicht starten — am Treiber hat sich nichts geändert.");
    } else {
        // The command ran and failed, with a status of 1 for example. That the driver was not
        // reloaded holds because `install` restarts the server only after a success.
        alert.title = localized("Treiber-Installation fehlgeschlagen");
        alert.message = localizedFormat(
            "Der Installationsbefehl endete mit Status %d — der Treiber wurde nicht neu geladen.", result.status);
    }
    FWLog::warn(FWLog::Category::app, alert.title + ": " + alert.message);
    // The button does not matter: `then` runs whichever one closes the alert.
    alerts.show(alert, [then = std::move(then)](std::size_t) {
        if (then) then();
    });
}

}  // namespace fw
