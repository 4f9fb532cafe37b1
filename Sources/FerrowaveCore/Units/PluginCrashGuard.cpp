// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/Units/PluginCrashGuard.hpp"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>

#include "FerrowaveCore/Units/AudioUnitDescriptor.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "Foundation/FileIO.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/UserDefaults.hpp"

namespace fw::PluginCrashGuard {
namespace {

constexpr double kDefaultGraceSeconds = 20;

std::atomic<bool> safeMode{false};
std::atomic<bool> loadedInProcess{false};
std::atomic<double> grace{kDefaultGraceSeconds};
// Delayed end() work of an earlier "process" (see forgetInMemoryState) finds a newer generation and stops.
std::atomic<std::uint64_t> generation{0};

// Guards `open`, the marker override and every read-modify-write of the marker file.
std::mutex lock;
std::map<std::string, int> open;
std::optional<std::filesystem::path> markerOverride;

DispatchQueue& backgroundQueue() {
    static DispatchQueue queue("design.kelvane.ferrowave.pluginCrashGuard");
    return queue;
}

std::filesystem::path markerLocked() {
    if (markerOverride) return *markerOverride;
    // Made only by a write: clearing the marker after an uninstall must not bring the data folder back.
    return Paths::applicationSupport() / "plugin-load-inflight.txt";
}

bool isValidUTF8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80           ? 1
                                   : (lead >> 5) == 0x6  ? 2
                                   : (lead >> 4) == 0xE  ? 3
                                   : (lead >> 3) == 0x1E ? 4
                                                         : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

// A marker holds one line per plug-in loading at once; anything larger was not written by us.
constexpr std::size_t maxMarkerBytes = std::size_t{1} << 20;

// A missing or unreadable file — including one that is not UTF-8 text or too large — holds no ids.
std::set<std::string> readIDs(const std::filesystem::path& marker) {
    std::set<std::string> ids;
    const auto text = FileIO::readText(marker, maxMarkerBytes);
    if (!text || !isValidUTF8(*text)) return ids;
    std::size_t start = 0;
    while (start <= text->size()) {
        const std::size_t stop = std::min(text->find('\n', start), text->size());
        if (stop > start) ids.insert(text->substr(start, stop - start));
        start = stop + 1;
    }
    return ids;
}

// Errors are ignored: the guard then has less to go on at the next start.
void writeIDs(const std::filesystem::path& marker, const std::set<std::string>& ids) {
    if (ids.empty()) {
        std::error_code ignored;
        std::filesystem::remove(marker, ignored);
        return;
    }
    std::string text;
    for (const std::string& id : ids) {
        if (!text.empty()) text += '\n';
        text += id;
    }
    try {
        FileIO::writeAtomically(marker, text);
    } catch (const FileError&) {
    }
}

std::vector<std::string> skipList() {
    return UserDefaults::standard().stringArrayValue(skippedDefaultsKey).value_or(std::vector<std::string>{});
}

void storeSkipList(const std::vector<std::string>& ids) {
    UserDefaults::standard().set(skippedDefaultsKey, PlistValue(PlistArray(ids.begin(), ids.end())));
    // On disk before the marker goes: a crash a moment later must not lose the verdict.
    UserDefaults::standard().flush();
}

void finishEnd(const std::string& id) {
    std::lock_guard guard(lock);
    const auto it = open.find(id);
    const int remaining = (it == open.end() ? 1 : it->second) - 1;
    if (remaining > 0) {
        it->second = remaining;
        return;
    }
    open.erase(id);
    const auto marker = markerLocked();
    auto ids = readIDs(marker);
    ids.erase(id);
    writeIDs(marker, ids);
}

// The escalation for one crash attributed to `id`: out of process from then on, or skipped when it
// already ran out of process or was skipped.
Verdict escalate(const std::string& id, std::set<std::string>& skipped) {
    if (AudioUnitDescriptor::isForcedOutOfProcess(id) || skipped.contains(id)) {
        skipped.insert(id);
        return Verdict::skipped;
    }
    AudioUnitDescriptor::forceOutOfProcess(id);
    return Verdict::outOfProcess;
}

}  // namespace

bool safeModeThisLaunch() {
    return safeMode.load();
}

void setSafeModeThisLaunch(bool on) {
    safeMode.store(on);
}

bool thirdPartyLoadedInProcess() {
    return loadedInProcess.load();
}

void setThirdPartyLoadedInProcess() {
    loadedInProcess.store(true);
}

std::filesystem::path markerURL() {
    std::lock_guard guard(lock);
    return markerLocked();
}

void setMarkerURL(std::filesystem::path url) {
    std::lock_guard guard(lock);
    markerOverride = std::move(url);
}

double graceSeconds() {
    return grace.load();
}

void setGraceSeconds(double seconds) {
    grace.store(seconds);
}

void begin(const std::string& id) {
    std::lock_guard guard(lock);
    ++open[id];
    const auto marker = markerLocked();
    auto ids = readIDs(marker);
    ids.insert(id);
    writeIDs(marker, ids);
}

void end(const std::string& id) {
    const std::uint64_t scheduledIn = generation.load();
    backgroundQueue().asyncAfter(fromSeconds(graceSeconds()), [id, scheduledIn] {
        if (generation.load() == scheduledIn) finishEnd(id);
    });
}

void clearAll() {
    std::lock_guard guard(lock);
    open.clear();
    writeIDs(markerLocked(), {});
}

std::vector<Suspect> resolveSuspectsFromLastLaunch() {
    std::lock_guard guard(lock);
    const auto marker = markerLocked();
    const auto suspects = readIDs(marker);
    if (suspects.empty()) return {};
    const auto stored = skipList();
    std::set<std::string> skipped(stored.begin(), stored.end());
    std::vector<Suspect> verdicts;
    for (const std::string& id : suspects) verdicts.push_back({id, escalate(id, skipped)});
    storeSkipList(std::vector<std::string>(skipped.begin(), skipped.end()));
    writeIDs(marker, {});
    return verdicts;
}

Verdict recordHostCrash(const std::string& id) {
    std::lock_guard guard(lock);
    const auto stored = skipList();
    std::set<std::string> skipped(stored.begin(), stored.end());
    const Verdict verdict = escalate(id, skipped);
    storeSkipList(std::vector<std::string>(skipped.begin(), skipped.end()));
    return verdict;
}

void unskip(const std::string& id) {
    auto ids = skipList();
    std::erase(ids, id);
    storeSkipList(ids);
}

bool isSkipped(const std::string& id) {
    const auto ids = skipList();
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

void forgetInMemoryState() {
    ++generation;
    safeMode.store(false);
    loadedInProcess.store(false);
    grace.store(kDefaultGraceSeconds);
    std::lock_guard guard(lock);
    open.clear();
    markerOverride.reset();
}

}  // namespace fw::PluginCrashGuard
