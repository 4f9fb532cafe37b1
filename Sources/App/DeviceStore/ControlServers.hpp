// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <memory>

namespace fw {

class DevicesStore;

/// Makes the control API server and the debug server of the device store, which keeps both for its
/// life. The default makes none.
/// Thread: main queue.
class ControlServers {
public:
    virtual ~ControlServers() = default;

    /// The control server for `devices`; null for none.
    virtual std::shared_ptr<void> makeControlServer(DevicesStore& devices) {
        (void)devices;
        return nullptr;
    }
    /// The debug server for `devices` (it listens only while its setting is on); null for none.
    virtual std::shared_ptr<void> makeDebugServer(DevicesStore& devices) {
        (void)devices;
        return nullptr;
    }

    static ControlServers& none() {
        static ControlServers servers;
        return servers;
    }
};

}  // namespace fw
