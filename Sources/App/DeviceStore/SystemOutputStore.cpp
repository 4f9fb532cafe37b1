// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/DeviceStore/SystemOutputStore.hpp"

#include "FerrowaveCore/Devices/HardwareWatchers.hpp"
#include "FerrowaveCore/Engine/OutputFanout.hpp"

namespace fw {

SystemOutputStore::SystemOutputStore() {
    reread();
    // The watcher's callbacks arrive on the main queue and end with it, so `this` outlives them.
    watcher_ = std::make_unique<AudioDeviceListWatcher>([this](bool) { reread(); });
}

SystemOutputStore::~SystemOutputStore() = default;

void SystemOutputStore::reread() {
    std::vector<AudioDevice> outputs;
    for (AudioDevice& device : AudioDeviceLister::allDevices())
        if (device.isOutput()) outputs.push_back(std::move(device));
    if (outputs != outputs_) {
        outputs_ = std::move(outputs);
        outputsChanged();
    }
    setDefaultUID(AudioDeviceLister::defaultOutputUID());
}

void SystemOutputStore::setDefaultUID(std::optional<std::string> uid) {
    if (uid == defaultUID_) return;
    defaultUID_ = std::move(uid);
    defaultUIDChanged(defaultUID_);
}

bool SystemOutputStore::setDefaultOutput(const std::string& uid) {
    if (!AudioDeviceLister::setDefaultOutput(uid)) return false;
    // Shown at once; the hardware layer's notification confirms it later.
    setDefaultUID(uid);
    return true;
}

std::optional<std::string> SystemOutputStore::createGroup(const std::string& name,
                                                          const std::vector<std::string>& deviceUIDs) {
    std::optional<std::string> uid = OutputGroups::create(name, deviceUIDs);
    if (uid) reread();
    return uid;
}

bool SystemOutputStore::destroyGroup(const std::string& uid) {
    if (!OutputGroups::destroy(uid)) return false;
    reread();
    return true;
}

}  // namespace fw
