// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <algorithm>
#include <chrono>

#include "App/DeviceStore/DevicesStore.hpp"
#include "App/PatchRuntime/GraphStore.hpp"
#include "FerrowaveCore/Devices/HardwareWatchers.hpp"
#include "FerrowaveCore/Logging/FWLog.hpp"
#include "Foundation/DispatchQueue.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;
using Category = FWLog::Category;

// A program starting or a device being plugged in sends several notifications: one pass after the last.
constexpr Duration kProcessDebounce = 500ms;
constexpr Duration kDeviceDebounce = 750ms;

// The uids of the devices the patch plays from and to, and the outputs its echo cancellers listen to.
std::set<std::string> deviceUIDsOf(const GraphStore& patch) {
    std::set<std::string> uids;
    for (const auto& s : patch.sources()) {
        uids.insert(s.uid);
        if (s.echoCancelEnabled && s.echoOutputUID) uids.insert(*s.echoOutputUID);
    }
    for (const auto& s : patch.sinks()) uids.insert(s.uid);
    return uids;
}

}  // namespace

void DevicesStore::watchDeviceAndProgramChanges() {
    processWatcher_ = std::make_unique<ProcessListWatcher>([weak = weakRef()] {
        if (DevicesStore* self = weak.get()) self->scheduleProcessSync();
    });
    lastAudioDeviceLandscape_ = AudioDeviceLandscape::current();
    deviceWatcher_ = std::make_unique<AudioDeviceListWatcher>([weak = weakRef()](bool defaultOutputChanged) {
        if (DevicesStore* self = weak.get()) self->scheduleAudioDeviceSync(defaultOutputChanged);
    });
}

void DevicesStore::scheduleProcessSync() {
    processChangeTask_.cancel();
    processChangeTask_ = DispatchQueue::main().asyncAfter(kProcessDebounce, [weak = weakRef()] {
        DevicesStore* self = weak.get();
        if (!self) return;
        const auto programs = self->readProgramLists();
        for (const auto& patch : self->devices_) patch->processLandscapeChanged(programs);
    });
}

void DevicesStore::scheduleAudioDeviceSync(bool defaultRouteChanged) {
    pendingDefaultRouteChange_ = pendingDefaultRouteChange_ || defaultRouteChanged;
    // A patch running at any event of the burst may have lost a device, even if it stopped since.
    for (const auto& patch : devices_)
        if (patch->isRunning()) pendingAudioRestartIDs_.insert(patch->id());
    audioDeviceChangeTask_.cancel();
    audioDeviceChangeTask_ = DispatchQueue::main().asyncAfter(kDeviceDebounce, [weak = weakRef()] {
        if (DevicesStore* self = weak.get()) self->audioDevicesChanged();
    });
}

DevicesStore::HardwareLists DevicesStore::readHardwareLists() { return hardwareLists(AudioDeviceLister::allDevices()); }

DevicesStore::HardwareLists DevicesStore::hardwareLists(std::vector<AudioDevice> devices) {
    deviceLists_ = AudioDeviceLists::of(std::move(devices), std::move(deviceLists_));
    return {deviceLists_, readProgramLists()};
}

std::shared_ptr<const ProgramLists> DevicesStore::readProgramLists() {
    programLists_ = ProgramLists::current(std::move(programLists_));
    return programLists_;
}

void DevicesStore::audioDevicesChanged() {
    // One reading of the devices tells what changed and gives every patch its lists.
    std::vector<AudioDevice> devices = AudioDeviceLister::allDevices();
    AudioDeviceLandscape landscape = AudioDeviceLandscape::of(devices);
    const std::set<std::string> changed = lastAudioDeviceLandscape_.changedUIDs(landscape);
    const bool defaultRouteChanged = std::exchange(pendingDefaultRouteChange_, false);
    const std::set<UUID> restartIDs = std::exchange(pendingAudioRestartIDs_, {});
    lastAudioDeviceLandscape_ = std::move(landscape);

    if (changed.empty() && !defaultRouteChanged) {
        FWLog::debug(Category::hw, "Geräteereignis des Audiosystems ignoriert — nur private Ferrowave-Aggregate geändert");
        return;
    }
    FWLog::info(Category::hw, "Gerätewechsel im Audiosystem erkannt — Gerätelisten werden neu gelesen");
    const auto lists = hardwareLists(std::move(devices));
    refreshEveryPatch([&] {
        for (const auto& patch : devices_) patch->refresh(lists.devices, lists.programs);
    });

    for (const auto& patch : devices_) {
        if (!restartIDs.contains(patch->id()) || !patch->isRunning()) continue;
        if (!defaultRouteChanged) {
            // A patch that uses none of the changed devices plays on untouched.
            const auto uses = deviceUIDsOf(*patch);
            const bool touched = std::any_of(changed.begin(), changed.end(),
                                             [&](const std::string& uid) { return uses.contains(uid); });
            if (!touched) {
                FWLog::debug(Category::hw, "rebuild[" + patch->name() +
                                               "] übersprungen — Patch nutzt keines der geänderten Geräte");
                continue;
            }
        }
        patch->rebuild("Gerätewechsel im Audiosystem");
    }
}

}  // namespace fw
