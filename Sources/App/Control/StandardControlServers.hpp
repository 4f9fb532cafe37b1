// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <functional>

#include "App/Control/DebugUIState.hpp"
#include "App/DeviceStore/ControlServers.hpp"

namespace fw {

class ControlIconRenderer;

/// The program's own servers: the control API on 127.0.0.1:43218 and the debug server on 43217
/// (FERROWAVE_CONTROL_PORT and FERROWAVE_DEBUG_PORT replace the ports for test runs; 0 takes a free
/// one).
/// Thread: main queue.
class StandardControlServers final : public ControlServers {
public:
    static StandardControlServers& shared();

    /// The user interface's icon drawing, set before the device store is made; none draws no icons.
    void setIconRenderer(ControlIconRenderer* renderer) { icons_ = renderer; }
    /// What the user interface shows of its windows, for the debug report; set before the device store
    /// is made. Without it the report shows no window.
    void setDebugUI(std::function<DebugUIState()> ui) { debugUI_ = std::move(ui); }

    std::shared_ptr<void> makeControlServer(DevicesStore& devices) override;
    /// Listens only when the setting "debugServerEnabled" is on at this moment.
    std::shared_ptr<void> makeDebugServer(DevicesStore& devices) override;

private:
    ControlIconRenderer* icons_ = nullptr;
    std::function<DebugUIState()> debugUI_;
};

}  // namespace fw
