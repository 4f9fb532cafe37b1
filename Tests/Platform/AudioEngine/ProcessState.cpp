// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "CoreAudio/SimulatedHardware.hpp"
#include "Support/TestEnvironment.hpp"

// What the platform keeps for the whole process, put back before every test.

namespace {

const bool registered = fw::test::resetBeforeEachTest([] { fw::SimulatedHardware::shared().reset(); });

}  // namespace
