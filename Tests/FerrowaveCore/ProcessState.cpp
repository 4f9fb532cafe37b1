// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "CoreAudio/SimulatedHardware.hpp"
#include "FerrowaveCore/Ducking/DuckBus.hpp"
#include "FerrowaveCore/Logging/FWLog.hpp"
#include "FerrowaveCore/Units/PluginCrashGuard.hpp"
#include "Support/TestEnvironment.hpp"

// What the core and the platform below it keep for the whole process, put back before every test.

namespace {

const bool registered = fw::test::resetBeforeEachTest([] {
    fw::SimulatedHardware::shared().reset();
    fw::FWLog::forgetRecent();
    for (int slot = 0; slot < fw::DuckBus::capacity; ++slot) fw::DuckBus::shared().set(slot, 1.0f);
    fw::PluginCrashGuard::forgetInMemoryState();
});

}  // namespace
