// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/Devices/AudioProcessLister.hpp"

#include <algorithm>
#include <map>

#include "CoreAudio/HAL.hpp"
#include "CoreAudio/RunningApplications.hpp"
#include "Foundation/Localization.hpp"
#include "Foundation/TextCompare.hpp"

namespace fw::AudioProcessLister {
namespace {

// Further process identifiers that belong to an application and are tapped with it.
const std::map<std::string, std::vector<std::string>, std::less<>>& serviceAliases() {
    // An audio process with the bundle identifier com.apple.avconferenced counts as part of
    // com.apple.FaceTime in objectsOf(). The transparent std::less<> lets find() look up a
    // string_view without building a std::string first.
    static const std::map<std::string, std::vector<std::string>, std::less<>> table{
        {"com.apple.FaceTime", {"com.apple.avconferenced"}}};
    return table;
}

// Display names of system services, keyed by the derived process name.
std::optional<std::string> friendlyServiceName(std::string_view processName) {
    if (processName == "avconferenced") return localized("FaceTime & Anrufe (System)");
    if (processName == "replayd") return localized("Bildschirmaufnahme (System)");
    return std::nullopt;
}

std::string lastComponent(const std::string& bundleID) {
    // "com.apple.replayd" gives "replayd"; an identifier without a dot comes back whole.
    const auto dot = bundleID.rfind('.');
    return dot == std::string::npos ? bundleID : bundleID.substr(dot + 1);
}

// Builds the record of one process object, or gives nothing when the object has no usable pid or
// when only active processes are wanted and this one is idle.
std::optional<AudioProcessInfo> describe(AudioObjectID objectID, bool onlyWithAudio) {
    std::int32_t pid = -1;
    // The status is not looked at: the range test below decides, and the start value -1 fails it.
    HAL::getProperty(objectID, {HALSelector::processPID}, pid);
    if (pid < 1) return std::nullopt;

    std::optional<std::string> halBundleID;
    if (std::string id; HAL::getProperty(objectID, {HALSelector::processBundleID}, id) == HALStatus::noError && !id.empty())
        halBundleID = std::move(id);

    std::uint32_t running = 0;
    HAL::getProperty(objectID, {HALSelector::processIsRunning}, running);
    if (onlyWithAudio && running == 0) return std::nullopt;

    AudioProcessInfo info;
    info.objectID = objectID;
    info.pid = pid;
    info.audioActive = running != 0;

    const auto app = RunningApplications::application(pid);
    // The name falls back in steps: the application's localized name, the last part of the audio
    // system's bundle identifier, then "PID 123". An application without a localized name also
    // moves on to the next step.
    if (app && app->localizedName)
        info.name = *app->localizedName;
    else if (halBundleID)
        info.name = lastComponent(*halBundleID);
    else
        info.name = "PID " + std::to_string(pid);
    // Runs after the fallbacks, so a service is recognised whichever step supplied its name.
    if (auto friendly = friendlyServiceName(info.name)) info.name = *friendly;

    const std::int32_t owner = RunningApplications::responsiblePID(pid);
    // A process responsible for itself gets no owner fields, so objectsOf() can match it only
    // through its own identifier.
    if (owner >= 1 && owner != pid) {
        if (const auto ownerApp = RunningApplications::application(owner)) {
            info.ownerBundleID = ownerApp->bundleIdentifier;
            info.ownerName = ownerApp->localizedName;
        }
    }

    // The audio system's identifier wins over the application's. Whether the application is a
    // regular one still comes from the application record, and is false without one.
    if (halBundleID) {
        info.bundleID = halBundleID;
        info.isRegularApp = app && app->isRegular;
    } else if (app) {
        info.bundleID = app->bundleIdentifier;
        info.isRegularApp = app->isRegular;
    }
    return info;
}

std::vector<AudioObjectID> objectsOf(std::string_view appBundleID, const std::vector<AudioProcessInfo>& processes) {
    const auto aliasEntry = serviceAliases().find(appBundleID);
    const std::vector<std::string>* aliases = aliasEntry == serviceAliases().end() ? nullptr : &aliasEntry->second;
    std::vector<AudioObjectID> ids;
    for (const AudioProcessInfo& info : processes) {
        // An empty optional compares unequal to any identifier, so a process without bundle or
        // owner identifier does not match by accident.
        const bool matches =
            info.bundleID == appBundleID || info.ownerBundleID == appBundleID ||
            (aliases && info.bundleID && std::find(aliases->begin(), aliases->end(), *info.bundleID) != aliases->end());
        // The records are a snapshot; a process may have ended since they were read.
        if (matches && RunningApplications::isAlive(info.pid)) ids.push_back(info.objectID);
    }
    return ids;
}

}  // namespace

std::vector<AudioProcessInfo> runningProcesses(bool onlyWithAudio) {
    std::vector<AudioProcessInfo> processes;
    const AudioObjectPropertyAddress address{HALSelector::processObjectList};
    std::uint32_t size = 0;
    if (HAL::getPropertyDataSize(kAudioObjectSystemObject, address, size) != HALStatus::noError) return processes;
    std::vector<AudioObjectID> ids;
    if (HAL::getProperty(kAudioObjectSystemObject, address, ids) != HALStatus::noError) return processes;
    // The size is in bytes at 4 per object identifier: 12 bytes allow 3 entries, so a list of 5 is
    // cut to 3. The minimum keeps resize() from adding empty entries.
    ids.resize(std::min<std::size_t>(ids.size(), size / 4));
    for (AudioObjectID id : ids)
        if (auto info = describe(id, onlyWithAudio)) processes.push_back(std::move(*info));

    std::stable_sort(processes.begin(), processes.end(), [](const AudioProcessInfo& a, const AudioProcessInfo& b) {
        // When just one of the two is active, that one goes first; names are compared only within
        // the same state.
        if (a.audioActive != b.audioActive) return a.audioActive;
        return localizedCaseInsensitiveCompare(a.name, b.name) < 0;
    });
    return processes;
}

std::optional<AudioProcessInfo> process(std::string_view bundleID) {
    // Because the list is sorted with active processes first, an active process is preferred to an
    // idle one with the same identifier.
    for (auto& info : runningProcesses(false))
        if (info.bundleID == bundleID) return info;
    return std::nullopt;
}

std::vector<AudioObjectID> processObjectIDs(std::string_view appBundleID) {
    return objectsOf(appBundleID, runningProcesses(false));
}

std::map<std::string, std::vector<AudioObjectID>, std::less<>> processObjectIDs(
    const std::vector<std::string>& appBundleIDs) {
    std::map<std::string, std::vector<AudioObjectID>, std::less<>> objects;
    if (appBundleIDs.empty()) return objects;
    const auto processes = runningProcesses(false);
    // The assignment creates the entry even when no object was found. An identifier given twice
    // ends up as one entry.
    for (const auto& app : appBundleIDs) objects[app] = objectsOf(app, processes);
    return objects;
}

std::optional<AudioObjectID> ownProcessObjectID() {
    AudioObjectID id = kAudioObjectUnknown;
    // The own pid goes along as the qualifier of the query. A successful call that still yields
    // kAudioObjectUnknown also counts as no object.
    if (HAL::getProperty(kAudioObjectSystemObject, {HALSelector::translatePIDToProcessObject}, id,
                         RunningApplications::currentPID()) != HALStatus::noError ||
        id == kAudioObjectUnknown)
        return std::nullopt;
    return id;
}

}  // namespace fw::AudioProcessLister
