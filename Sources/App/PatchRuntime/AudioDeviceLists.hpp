// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <vector>

#include "FerrowaveCore/Devices/AudioDevice.hpp"

namespace fw {

/// The devices a patch offers and plays on, as one enumeration of the hardware gives them: every device
/// with inputs and every device with outputs (the driver's included), sorted by name, without the
/// program's own aggregates and the system's default-device stand-ins. The device store reads them once
/// and hands the same lists to every patch it refreshes.
struct AudioDeviceLists {
    std::vector<AudioDevice> inputs;
    std::vector<AudioDevice> outputs;

    /// Reads the hardware's device list once. Thread: main queue.
    static AudioDeviceLists current();

    friend bool operator==(const AudioDeviceLists&, const AudioDeviceLists&) = default;
};

}  // namespace fw
