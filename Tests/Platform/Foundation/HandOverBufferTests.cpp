// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <vector>

#include "Foundation/HandOverBuffer.hpp"

namespace fw {
namespace {

using ::testing::ElementsAre;

TEST(HandOverBufferTest, TheRealTimeSideCopiesOnlyWhatChangedAndNothingGrowsBeyondTheCapacity) {
    HandOverBuffer<int> values(4, 3, 7);
    std::vector<int> copy(4, 0);
    std::size_t length = 99;
    ASSERT_TRUE(values.refresh(copy, length));
    EXPECT_EQ(length, 3u);
    EXPECT_THAT(copy, ElementsAre(7, 7, 7, 0));
    EXPECT_FALSE(values.refresh(copy, length)) << "nothing changed";

    // A prefix keeps the length and the rest; a whole list is cut to the capacity.
    values.overwritePrefix(std::vector<int>{1, 2, 3, 4, 5});
    EXPECT_THAT(values.copy(), ElementsAre(1, 2, 3));
    values.overwritePrefix(std::vector<int>{9});
    EXPECT_THAT(values.copy(), ElementsAre(9, 2, 3));
    values.assign(std::vector<int>{1, 2, 3, 4, 5});
    ASSERT_TRUE(values.refresh(copy, length));
    EXPECT_EQ(length, 4u);
    EXPECT_THAT(copy, ElementsAre(1, 2, 3, 4));

    // The real-time writer publishes whole lists, an empty one too.
    EXPECT_TRUE(values.tryAssign(std::vector<int>{}));
    EXPECT_TRUE(values.copy().empty());
}

}  // namespace
}  // namespace fw
