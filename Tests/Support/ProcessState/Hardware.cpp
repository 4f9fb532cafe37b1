// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "CoreAudio/SimulatedHardware.hpp"
#include "Support/TestEnvironment.hpp"

// The simulated hardware lives as long as the process: every test of a binary that links it starts on an
// empty system.

namespace {

const bool registered = fw::test::resetBeforeEachTest([] { fw::SimulatedHardware::shared().reset(); });

}  // namespace
