// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/DeviceStore/AudioDeviceLandscape.hpp"

#include <algorithm>
#include <map>

#include "FerrowaveCore/Devices/AggregateDevice.hpp"
#include "FerrowaveCore/Devices/AudioDevice.hpp"
#include "FerrowaveCore/Engine/InputBridge.hpp"

namespace fw {

// Takes a filtered and sorted picture of the audio devices and compares two such pictures by uid.
// current() hands the system's list to of(), which does the filtering and sorting. changedUIDs()
// relies on that order when it compares the devices that share a uid.
AudioDeviceLandscape AudioDeviceLandscape::current() { return of(AudioDeviceLister::allDevices()); }

AudioDeviceLandscape AudioDeviceLandscape::of(const std::vector<AudioDevice>& devices) {
    AudioDeviceLandscape landscape;
    for (const auto& device : devices) {
        if (device.uid.starts_with(AggregateDevice::uidPrefix) || device.uid.starts_with("FW-") ||
            device.uid == InputBridge::clockMasterUID || device.name.starts_with("CADefaultDevice") ||
            device.uid.starts_with("CADefaultDevice"))
            continue;
        landscape.devices.push_back({device.id, device.uid, device.inputChannels, device.outputChannels});
    }
    // Equal uids need the second key: changedUIDs() compares them as lists, so ids read as 7, 5
    // once and as 5, 7 the next time must come out alike.
    std::sort(landscape.devices.begin(), landscape.devices.end(), [](const Device& a, const Device& b) {
        return a.uid != b.uid ? a.uid < b.uid : a.id < b.id;
    });
    return landscape;
}

std::set<std::string> AudioDeviceLandscape::changedUIDs(const AudioDeviceLandscape& other) const {
    const auto byUID = [](const std::vector<Device>& devices) {
        std::map<std::string, std::vector<Device>> grouped;
        for (const auto& d : devices) grouped[d.uid].push_back(d);
        return grouped;
    };
    const auto mine = byUID(devices);
    const auto theirs = byUID(other.devices);
    std::set<std::string> changed;
    // Finds the uids that are gone from the other side or differ there: a device with 2 inputs
    // here and 4 there is reported. Uids that only the other side has are left to the second loop.
    for (const auto& [uid, list] : mine)
        if (const auto found = theirs.find(uid); found == theirs.end() || found->second != list) changed.insert(uid);
    for (const auto& [uid, list] : theirs)
        if (!mine.contains(uid)) changed.insert(uid);
    return changed;
}

}  // namespace fw
