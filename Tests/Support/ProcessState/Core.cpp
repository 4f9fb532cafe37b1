// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/Ducking/DuckBus.hpp"
#include "FerrowaveCore/HardwareDSP/HardwareDSPService.hpp"
#include "FerrowaveCore/Logging/FWLog.hpp"
#include "FerrowaveCore/Units/PluginCrashGuard.hpp"
#include "Foundation/LoadNotices.hpp"
#include "Foundation/SaveHealth.hpp"
#include "Foundation/SaveQueue.hpp"
#include "Foundation/VirtualTime.hpp"
#include "HID/SimulatedHID.hpp"
#include "Support/TestEnvironment.hpp"

// What the core keeps for the whole process, put back before every test of a binary that links it.

namespace {

const bool registered = fw::test::resetBeforeEachTest([] {
    fw::FWLog::forgetRecent();
    fw::SaveHealth::shared().reset();
    fw::SaveQueue::resetFinishing();
    fw::LoadNotices::shared().reset();
    for (int slot = 0; slot < fw::DuckBus::capacity; ++slot) fw::DuckBus::shared().set(slot, 1.0f);
    fw::PluginCrashGuard::forgetInMemoryState();
    // Microphones are reached over the simulated HID layer, empty until a test plugs one in.
    fw::SimulatedHID::shared().reset();
    fw::HIDSystem::install(&fw::SimulatedHID::shared());
    fw::HardwareDSPService::shared().shutdown();
    // A transport keeps itself alive until its stop has run on its queue: let it run, or the work is
    // dropped with the test's virtual time and the transport leaks.
    fw::VirtualTime::advance(fw::Duration::zero());
    fw::HardwareDSPService::shared().setTransportFactory(fw::HardwareDSPService::hidTransports());
});

}  // namespace
