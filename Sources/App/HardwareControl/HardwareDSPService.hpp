// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

namespace fw {

/// The service that keeps microphones with their own DSP under control. The device store shuts it
/// down once every patch has stopped. The default has nothing to shut down.
/// Thread: main queue.
class HardwareDSPService {
public:
    virtual ~HardwareDSPService() = default;

    /// Lets go of every controlled microphone.
    virtual void shutdown() {}

    static HardwareDSPService& none() {
        static HardwareDSPService service;
        return service;
    }
};

}  // namespace fw
