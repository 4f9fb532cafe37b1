// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "FerrowaveCore/Ducking/DuckBus.hpp"
#include "FerrowaveCore/Ducking/DuckEnvelope.hpp"

namespace fw {
namespace {

// Checks the bus that holds one gain per slot and the envelope that moves a gain over time. Slots
// 0 to 63 can be written, others are ignored and read as 1, and a 64-bit mask picks the slots
// whose lowest gain applies. The envelope keeps its gain between blocks and moves it toward a
// floor or back to 1, depending on the peak.
TEST(DuckBus, SlotsOutsideTheBusAreIgnoredAndReadAsUnity) {
    DuckBus bus;
    bus.set(64, 0.1f);
    bus.set(-1, 0.1f);
    for (int slot = 0; slot < DuckBus::capacity; ++slot) EXPECT_EQ(bus.gain(slot), 1.0f) << slot;
    EXPECT_EQ(bus.gain(64), 1.0f);
    EXPECT_EQ(bus.gain(-1), 1.0f);
    bus.set(63, 0.3f);
    EXPECT_EQ(bus.gain(63), 0.3f);
}

// Bit n of the mask selects slot n, so 0x28, binary 101000, selects 3 and 5 and gives min(0.5,
// 0.25) = 0.25. The search starts from 1, which is why an empty mask, a gain of 1.2 and NaN all
// leave 1.
TEST(DuckBus, MinGainTakesTheStrongestDuckAmongTheMaskedSlots) {
    DuckBus bus;
    bus.set(3, 0.5f);
    bus.set(5, 0.25f);
    bus.set(7, 1.2f);
    bus.set(9, std::numeric_limits<float>::quiet_NaN());
    bus.set(63, 0.125f);
    const struct {
        std::uint64_t mask;
        float expected;
    } cases[] = {
        {0, 1.0f},
        {0x28, 0.25f},  // slots 3 and 5
        {1ull << 3, 0.5f},
        {1ull << 7, 1.0f},  // a gain above unity never raises
        {(1ull << 7) | (1ull << 3), 0.5f},
        {1ull << 9, 1.0f},  // not a number has no effect
        {(1ull << 9) | (1ull << 5), 0.25f},
        {1ull << 63, 0.125f},  // the highest bit names the last slot
        {1ull << 0, 1.0f},     // an unwritten slot reads unity
    };
    for (const auto& c : cases) EXPECT_EQ(bus.minGain(c.mask), c.expected) << std::hex << c.mask;
}

TEST(DuckBus, SharedIsOneInstance) {
    EXPECT_EQ(&DuckBus::shared(), &DuckBus::shared());
}

TEST(DuckEnvelope, MovesTowardFloorOrUnityWithAttackAndRelease) {
    // 512 frames at 48 kHz with a 20 ms attack: c = exp(-512 / 960) ≈ 0.5866.
    const double c20 = std::exp(-512.0 / 960.0);
    const struct {
        const char* what;
        float start, peak, threshold, floor, attackMs, releaseMs;
        double expected;
    } cases[] = {
        {"attack toward the floor", 1.0f, 0.5f, 0.1f, 0.2f, 20, 500, 1.0 * c20 + 0.2 * (1 - c20)},
        {"a peak equal to the threshold is over it", 1.0f, 0.1f, 0.1f, 0.2f, 20, 500,
         1.0 * c20 + 0.2 * (1 - c20)},
        {"release toward unity under the threshold", 0.2f, 0.05f, 0.1f, 0.2f, 500, 20,
         0.2 * c20 + 1.0 * (1 - c20)},
        {"below the floor it rises to the floor with the release time", 0.1f, 0.5f, 0.1f, 0.2f, 500, 20,
         0.1 * c20 + 0.2 * (1 - c20)},
        {"attack 0 counts as 0.1 ms: all the way in one block", 1.0f, 0.5f, 0.1f, 0.2f, 0, 500, 0.2},
        {"a floor of 1 holds unity", 1.0f, 0.9f, 0.1f, 1.0f, 20, 500, 1.0},
        {"a peak that is not a number is under the threshold", 0.2f, std::numeric_limits<float>::quiet_NaN(),
         0.1f, 0.2f, 500, 20, 0.2 * c20 + 1.0 * (1 - c20)},
    };
    for (const auto& c : cases) {
        DuckEnvelope envelope{c.start};
        const float gain =
            envelope.process(c.peak, 512, 48000, c.threshold, c.floor, c.attackMs, c.releaseMs);
        EXPECT_NEAR(gain, c.expected, 1e-6) << c.what;
        // The returned gain is also the stored one, from which the next block continues.
        EXPECT_EQ(envelope.gain, gain) << c.what;
    }
}

}  // namespace
}  // namespace fw
