// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CoreAudio/CoreAudioTypes.hpp"

namespace fw {

/// One audio process object of the hardware layer: a program (or helper) known to the audio system.
struct AudioProcessInfo {
    AudioObjectID objectID = kAudioObjectUnknown;
    std::int32_t pid = 0;
    std::optional<std::string> bundleID;
    std::string name;
    /// Doing audio input or output now.
    bool audioActive = false;
    /// A running application with windows and a dock or task-bar entry.
    bool isRegularApp = false;
    /// The application responsible for this process, when that is another process.
    std::optional<std::string> ownerBundleID;
    std::optional<std::string> ownerName;

    friend bool operator==(const AudioProcessInfo&, const AudioProcessInfo&) = default;
};

/// The programs the audio system knows, with readable names and owners, and the process objects to
/// tap for an application. Stateless. Thread: any (the patch runtime calls it on the main queue).
namespace AudioProcessLister {

/// Sorted: programs doing audio first, then by name (case-insensitive, in the language's order);
/// equal names keep the audio system's order.
std::vector<AudioProcessInfo> runningProcesses(bool onlyWithAudio);
/// The first listed record with this bundle identifier.
std::optional<AudioProcessInfo> process(std::string_view bundleID);
/// The process objects to tap for an application: its own, its helpers' and its known services',
/// leaving out processes that have ended.
std::vector<AudioObjectID> processObjectIDs(std::string_view appBundleID);
/// The same for several applications at once, from one reading of the process list; every application
/// asked has an entry.
std::map<std::string, std::vector<AudioObjectID>, std::less<>> processObjectIDs(
    const std::vector<std::string>& appBundleIDs);
/// This program's own process object.
std::optional<AudioObjectID> ownProcessObjectID();

}  // namespace AudioProcessLister
}  // namespace fw
