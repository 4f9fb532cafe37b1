// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <memory>

#include "FerrowaveCore/Devices/AudioDevice.hpp"
#include "FerrowaveCore/HardwareDSP/ShureMV7Controller.hpp"

/// The DSP controllers of the microphones whose DSP this program drives: one per USB microphone,
/// made on first request and kept for the process. Thread: main queue.
namespace fw::HardwareDSPRegistry {

/// The controller of a supported microphone (a USB device whose name contains "Shure MV7"); none for
/// any other device.
std::shared_ptr<ShureMV7Controller> controller(const AudioDevice& device);
/// Drops every controller, as a new process starts without them.
void forgetControllers();

}  // namespace fw::HardwareDSPRegistry
