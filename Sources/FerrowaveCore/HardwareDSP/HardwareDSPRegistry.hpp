// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <memory>

#include "FerrowaveCore/Devices/AudioDevice.hpp"
#include "FerrowaveCore/HardwareDSP/ShureMV7Controller.hpp"

/// Where the patch runtime finds the DSP controller of a microphone: the program's hardware DSP
/// service. Thread: main queue.
namespace fw::HardwareDSPRegistry {

/// HardwareDSPService::shared().controller(device).
std::shared_ptr<ShureMV7Controller> controller(const AudioDevice& device);
/// Disconnects and drops every controller, as a new process starts without them.
void forgetControllers();

}  // namespace fw::HardwareDSPRegistry
