// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/Ducking/DuckBus.hpp"
#include "FerrowaveCore/HardwareDSP/HardwareDSPService.hpp"
#include "FerrowaveCore/Logging/FWLog.hpp"
#include "FerrowaveCore/Units/PluginCrashGuard.hpp"
#include "Support/TestEnvironment.hpp"

// What the core keeps for the whole process, put back before every test of a binary that links it.

namespace {

const bool registered = fw::test::resetBeforeEachTest([] {
    fw::FWLog::forgetRecent();
    for (int slot = 0; slot < fw::DuckBus::capacity; ++slot) fw::DuckBus::shared().set(slot, 1.0f);
    fw::PluginCrashGuard::forgetInMemoryState();
    fw::HardwareDSPService::shared().shutdown();
    // No HID access: a test that wants microphones behind the service hands it their transports.
    fw::HardwareDSPService::shared().setTransportFactory({});
});

}  // namespace
