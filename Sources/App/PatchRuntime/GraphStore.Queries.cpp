// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/PatchRuntime/GraphStore.hpp"

#include <algorithm>

namespace fw {
namespace {

// The listed devices of the uids, in their order; uids without one are left out.
template <typename Lookup>
std::vector<AudioDevice> devicesOf(const std::vector<std::string>& uids, Lookup lookup) {
    // The result can be shorter than the uids: for A, B, C with B not listed it holds A, C, so an
    // index into one does not fit the other. A uid given twice yields its device twice.
    std::vector<AudioDevice> result;
    for (const auto& uid : uids)
        if (const AudioDevice* device = lookup(uid)) result.push_back(*device);
    return result;
}

// Null becomes an empty optional; otherwise the caller owns a copy, which later changes to the
// device lists do not touch.
std::optional<AudioDevice> copied(const AudioDevice* device) {
    if (!device) return std::nullopt;
    return *device;
}

}  // namespace

std::vector<AudioDevice> GraphStore::activeSources() const {
    return devicesOf(engineSourceUIDs(), [&](std::string_view uid) { return hardware_.inputDevice(uid); });
}

// The order matters: updateWarning() takes the first device's sample rate as the reference for the
// others.
std::vector<AudioDevice> GraphStore::outputDevices() const {
    return devicesOf(engineSinkUIDs(), [&](std::string_view uid) { return hardware_.outputDevice(uid); });
}

std::optional<AudioDevice> GraphStore::inputDevice(std::string_view uid) const {
    return copied(hardware_.inputDevice(uid));
}

std::optional<AudioDevice> GraphStore::outputDevice(std::string_view uid) const {
    return copied(hardware_.outputDevice(uid));
}

}  // namespace fw
