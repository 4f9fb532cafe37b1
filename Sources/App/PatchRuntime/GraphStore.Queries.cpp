// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/PatchRuntime/GraphStore.hpp"

#include <algorithm>

namespace fw {
namespace {

std::vector<AudioDevice> devicesOf(const std::vector<std::string>& uids,
                                   const std::vector<AudioDevice>& devices) {
    std::vector<AudioDevice> result;
    for (const auto& uid : uids) {
        const auto found =
            std::find_if(devices.begin(), devices.end(), [&](const AudioDevice& d) { return d.uid == uid; });
        if (found != devices.end()) result.push_back(*found);
    }
    return result;
}

std::optional<AudioDevice> firstWithUID(const std::vector<AudioDevice>& devices, std::string_view uid) {
    const auto found =
        std::find_if(devices.begin(), devices.end(), [&](const AudioDevice& d) { return d.uid == uid; });
    if (found == devices.end()) return std::nullopt;
    return *found;
}

}  // namespace

std::vector<AudioDevice> GraphStore::activeSources() const {
    return devicesOf(engineSourceUIDs(), inputs_);
}

std::vector<AudioDevice> GraphStore::outputDevices() const {
    return devicesOf(engineSinkUIDs(), outputs_);
}

std::optional<AudioDevice> GraphStore::inputDevice(std::string_view uid) const {
    return firstWithUID(inputs_, uid);
}

std::optional<AudioDevice> GraphStore::outputDevice(std::string_view uid) const {
    return firstWithUID(outputs_, uid);
}

}  // namespace fw
