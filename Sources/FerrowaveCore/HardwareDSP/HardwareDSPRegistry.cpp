// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/HardwareDSP/HardwareDSPRegistry.hpp"

#include "FerrowaveCore/HardwareDSP/HardwareDSPService.hpp"

namespace fw::HardwareDSPRegistry {

// Forwards lookups and shutdown to the one shared service and holds no state itself, so a lookup
// after forgetControllers gets a newly made controller.
std::shared_ptr<ShureMV7Controller> controller(const AudioDevice& device) {
    return HardwareDSPService::shared().controller(device);
}

void forgetControllers() { HardwareDSPService::shared().shutdown(); }

}  // namespace fw::HardwareDSPRegistry
