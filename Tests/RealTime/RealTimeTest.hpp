// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <thread>

#include "Foundation/VirtualTime.hpp"
#include "Support/HAL/SimulatedHardwareFixture.hpp"

namespace fw::test {

/// A test on the real clock: the simulated devices cycle on threads of their own, the engine's tap
/// worker and every serial queue run on theirs, and the test's thread plays the main queue. What such a
/// test checks is that the threads hand data over soundly (CI runs these under the thread sanitizer),
/// so it is bounded by how much work was done, never by how long it took.
class RealTimeTest : public SimulatedHardwareTest {
protected:
    RealTimeTest() {
        VirtualTime::deactivate();
        hardware.reset();  // its clock starts again on the machine's
    }

    /// Yields until `done()` holds; false when it still does not after a bound of tries far beyond
    /// any machine's need, so that a stalled thread fails the test instead of hanging it.
    template <typename Condition>
    static bool waitUntil(Condition done) {
        for (long tries = 0; tries < 200'000'000 && !done(); ++tries) std::this_thread::yield();
        return done();
    }
};

}  // namespace fw::test
