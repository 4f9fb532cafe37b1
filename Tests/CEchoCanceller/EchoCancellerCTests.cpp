// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

#include "CEchoCanceller/EchoCancellerC.h"
#include "Support/AllocationCounter.hpp"
#include "Support/Audio/EchoRoom.hpp"

namespace fw {
namespace {

// Everything the capture thread runs per frame: the search, the alignment, the library, and the restarts
// that a changed path and a non-finite sample bring.
TEST(EchoCancellerC, TheCaptureThreadAllocatesNothingWhileThePathIsFoundAndChanges) {
    if (!test::AllocationCounter::supported()) GTEST_SKIP() << "the sanitizers replace the allocator";
    constexpr int rate = 48000, frame = 480;
    const std::size_t second = rate;
    auto far = test::farEndTalk(15 * second, 11);
    const auto longer = test::EchoRoom(0.2, 16).hear(far), shorter = test::EchoRoom(0.03, 17).hear(far),
               longest = test::EchoRoom(0.35, 18).hear(far);
    std::vector<float> mic(far.size());
    for (std::size_t i = 0; i < mic.size(); ++i)
        mic[i] = i < 5 * second ? longer[i] : i < 10 * second ? shorter[i] : longest[i];
    mic[3 * second] = std::numeric_limits<float>::quiet_NaN();
    far[7 * second] = std::numeric_limits<float>::infinity();

    std::unique_ptr<fw_aec3, decltype(&fw_aec3_destroy)> canceller(fw_aec3_create(rate, 2), fw_aec3_destroy);
    std::vector<int> found;
    for (std::size_t at = 0; at + frame <= far.size(); at += frame) {
        const float* reference[2] = {&far[at], &far[at]};
        test::AllocationCounter counter;
        fw_aec3_process(canceller.get(), reference, &mic[at]);
        ASSERT_EQ(counter.count(), 0u) << "at " << static_cast<double>(at) / rate << " s";
        if (at % second == 0) found.push_back(fw_aec3_echo_path_delay_ms(canceller.get()));
    }
    // The path was found, and found again after each change.
    EXPECT_NEAR(found[4], 202, 3);
    EXPECT_NEAR(found[9], 32, 3);
    EXPECT_NEAR(found[14], 352, 3);
}

}  // namespace
}  // namespace fw
