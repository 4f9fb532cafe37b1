// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/Ducking/DuckCoordinator.hpp"
#include "App/HardwareControl/DDCVolume.hpp"
#include "App/Hotkeys/GlobalHotkeys.hpp"
#include "App/Meters/MeterDemand.hpp"
#include "App/Support/GraphStoreInternals.hpp"
#include "Foundation/MainBundle.hpp"
#include "Support/TestEnvironment.hpp"

// What the application module keeps for the whole process, put back before every test of a binary that
// links it: the patch stores' shared effect catalogue, their default pair names (a test may switch the
// language), who watches the meters, the program's info a test may have replaced, the duck coordinator,
// the monitor service (which finds no displays in tests) and the global hot keys' registry.

namespace {

const bool registered = fw::test::resetBeforeEachTest([] {
    fw::test::GraphStoreInternals::forgetSharedUnitCatalog();
    fw::test::GraphStoreInternals::forgetDefaultPairNames();
    fw::MainBundle::overrideInfoForTesting(std::nullopt);
    fw::MeterDemand::shared() = {};
    fw::DuckCoordinator::forgetShared();
    fw::DDCVolume::shared().reset({fw::test::testHome() / "sys", {}});
    fw::GlobalHotkeys::shared().forgetState();
});

}  // namespace
