// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "CoreAudio/CoreAudioTypes.hpp"
#include "FerrowaveCore/Devices/AudioDevice.hpp"

namespace fw {

/// The audio devices that matter to patches, to tell which of them a device-list notification
/// changed. The program's own aggregates, the driver's virtual and clock devices and the system's
/// default-device aggregates come and go with every rebuild and are left out.
struct AudioDeviceLandscape {
    struct Device {
        AudioObjectID id = 0;
        std::string uid;
        int inputChannels = 0;
        int outputChannels = 0;
        friend bool operator==(const Device&, const Device&) = default;
    };

    /// Sorted by uid (plain string order), equal uids by id.
    std::vector<Device> devices;

    /// The devices present now. Thread: main queue.
    static AudioDeviceLandscape current();
    /// The same from a reading of the hardware's device list.
    static AudioDeviceLandscape of(const std::vector<AudioDevice>& devices);
    /// The uids present on one side only, and those whose devices differ (count, id or channels).
    std::set<std::string> changedUIDs(const AudioDeviceLandscape& other) const;
};

}  // namespace fw
