// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/PatchRuntime/GraphStore.hpp"

#include "App/DeviceStore/ScenarioHardware.hpp"

namespace fw {
namespace {

// Copies `values[uid]` into `record[uid]` when the device's control can be set and the record has no
// value for it yet: the first patch to record a shared device wins.
template <typename Value>
void captureInto(std::map<std::string, Value>& record, const std::string& uid,
                 const GraphStore::Flags& support, const std::map<std::string, Value>& values) {
    const auto supported = support.find(uid);
    if (supported == support.end() || !supported->second || record.contains(uid)) return;
    if (const auto value = values.find(uid); value != values.end()) record.emplace(uid, value->second);
}

}  // namespace

void GraphStore::captureSceneHardware(ScenarioHardware& record) const {
    const std::string own = ownDeviceUID();
    for (const auto& s : sinks_)
        if (s.uid != own) captureInto(record.outputVolumes, s.uid, outputVolumeSupport_, outputVolumes_);
    for (const auto& s : sources_) {
        if (s.kind != PatchEndpoint::Kind::device) continue;
        captureInto(record.inputVolumes, s.uid, inputVolumeSupport_, inputHWVolumes_);
        captureInto(record.inputMuted, s.uid, inputHWMuteSupport_, inputHWMuted_);
    }
}

}  // namespace fw
