// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/PatchRuntime/AudioDeviceLists.hpp"

#include <algorithm>

#include "FerrowaveCore/Devices/AggregateDevice.hpp"
#include "Foundation/TextCompare.hpp"

namespace fw {

AudioDeviceLists AudioDeviceLists::current() {
    AudioDeviceLists lists;
    for (auto& device : AudioDeviceLister::allDevices()) {
        // The program's own aggregates and the system's default-device aggregates are no choice to offer.
        if (device.uid.starts_with(AggregateDevice::uidPrefix) || device.uid.starts_with("CADefaultDevice") ||
            device.name.starts_with("CADefaultDevice"))
            continue;
        if (device.isInput()) lists.inputs.push_back(device);
        if (device.isOutput()) lists.outputs.push_back(std::move(device));
    }
    const auto byName = [](const AudioDevice& a, const AudioDevice& b) {
        return localizedCaseInsensitiveCompare(a.name, b.name) < 0;
    };
    std::stable_sort(lists.inputs.begin(), lists.inputs.end(), byName);
    std::stable_sort(lists.outputs.begin(), lists.outputs.end(), byName);
    return lists;
}

}  // namespace fw
