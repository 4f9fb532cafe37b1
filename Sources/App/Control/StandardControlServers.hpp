// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include "App/Control/ControlServers.hpp"

namespace fw {

class ControlIconRenderer;

/// The program's own servers: the control API on 127.0.0.1:43218 (FERROWAVE_CONTROL_PORT replaces
/// the port; 0 takes a free one, as test runs do) and the debug server.
/// Thread: main queue.
class StandardControlServers final : public ControlServers {
public:
    static StandardControlServers& shared();

    /// The user interface's icon drawing, set before the device store is made; none draws no icons.
    void setIconRenderer(ControlIconRenderer* renderer) { icons_ = renderer; }

    std::shared_ptr<void> makeControlServer(DevicesStore& devices) override;

private:
    ControlIconRenderer* icons_ = nullptr;
};

}  // namespace fw
