// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <chrono>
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

    /// Yields until `done()` holds; false when it still does not after two minutes, far beyond any
    /// machine's need, so that a stalled thread fails the test instead of hanging it. Bounded by time:
    /// on a busy machine a yield can give the processor away for a whole time slice.
    template <typename Condition>
    static bool waitUntil(Condition done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!done() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        return done();
    }
};

}  // namespace fw::test
