// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/PatchRuntime/GraphStore.hpp"

#include <algorithm>
#include <set>

#include "FerrowaveCore/AirPlay/AirPlayDiscovery.hpp"
#include "FerrowaveCore/AirPlay/AirPlayTarget.hpp"
#include "Foundation/TextCompare.hpp"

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

// The words of the loopback devices whose uid does not give them away by the driver's prefix.
bool namesLoopbackProduct(std::string_view uid) {
    return uid.find("Ferrowave") != std::string_view::npos ||
           localizedCaseInsensitiveContains(uid, "BlackHole");
}

}  // namespace

std::vector<AudioDevice> GraphStore::activeSources() const {
    return devicesOf(engineSourceUIDs(), inputs_);
}

std::vector<AudioDevice> GraphStore::outputDevices() const {
    return devicesOf(engineSinkUIDs(), outputs_);
}

std::vector<std::string> GraphStore::engineSourceUIDs() const {
    std::vector<std::string> uids;
    for (const auto& s : sources_)
        if (s.kind == PatchEndpoint::Kind::device) uids.push_back(s.uid);
    std::sort(uids.begin(), uids.end());
    return uids;
}

std::vector<std::string> GraphStore::engineSinkUIDs() const {
    // A disabled sink stays an engine output, silenced in the matrix, so switching it on needs no rebuild.
    const bool anyCarrying = std::any_of(sinks_.begin(), sinks_.end(),
                                         [](const PatchEndpoint& s) { return s.enabled && s.connected; });
    std::vector<std::string> uids;
    if (!anyCarrying) return uids;
    for (const auto& s : sinks_)
        if (s.connected) uids.push_back(s.uid);
    return uids;
}

std::vector<PatchEndpoint> GraphStore::engineAppSources() const {
    std::vector<PatchEndpoint> apps;
    std::copy_if(sources_.begin(), sources_.end(), std::back_inserter(apps),
                 [](const PatchEndpoint& s) { return s.kind == PatchEndpoint::Kind::app; });
    return apps;
}

std::vector<FilterSlot> GraphStore::allFilterSlots() const {
    std::vector<FilterSlot> slots;
    for (const auto& chain : chains_) slots.insert(slots.end(), chain.slots.begin(), chain.slots.end());
    return slots;
}

std::optional<LinkGroup> GraphStore::linkGroup(std::string_view uid) const {
    for (const auto& group : linkGroups_)
        if (std::find(group.memberUIDs.begin(), group.memberUIDs.end(), uid) != group.memberUIDs.end())
            return group;
    return std::nullopt;
}

float GraphStore::pairGain(std::string_view sinkUID, int pair) const {
    const PatchEndpoint* s = sink(sinkUID);
    if (!s || pair < 0 || static_cast<std::size_t>(pair) >= s->pairGains.size()) return 1.0f;
    return s->pairGains[static_cast<std::size_t>(pair)];
}

bool GraphStore::isPairMuted(std::string_view sinkUID, int pair) const {
    const PatchEndpoint* s = sink(sinkUID);
    return s && std::find(s->pairMuted.begin(), s->pairMuted.end(), pair) != s->pairMuted.end();
}

std::optional<AudioDevice> GraphStore::inputDevice(std::string_view uid) const {
    return firstWithUID(inputs_, uid);
}

std::optional<AudioDevice> GraphStore::outputDevice(std::string_view uid) const {
    return firstWithUID(outputs_, uid);
}

std::vector<PatchEndpoint> GraphStore::loopbackSafeSinks(const PatchConfig& config) {
    std::set<std::string> sourceUIDs;
    for (const auto& s : config.sources) sourceUIDs.insert(s.uid);
    std::vector<PatchEndpoint> sinks;
    // The "FW-" prefix is not tested here: a patch restored with its own device on both sides keeps it.
    for (const auto& s : config.sinks)
        if (!(sourceUIDs.contains(s.uid) && namesLoopbackProduct(s.uid))) sinks.push_back(s);
    return sinks;
}

}  // namespace fw
