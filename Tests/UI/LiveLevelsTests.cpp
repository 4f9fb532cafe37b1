// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include "App/PatchModel/LevelModel.hpp"
#include "UI/Meters/LiveLevels.hpp"
#include "UI/Meters/MeterWatch.hpp"
#include "UI/Support/UITest.hpp"

namespace fw {
namespace {

using LiveLevelsTest = test::UITest;

// Follows one LiveLevels view through its life: it calls its refresh callback when built and again
// after the model changes, and MeterWatch counts it while it is shown.
TEST_F(LiveLevelsTest, RefreshesOnEveryLevelChangeAndCountsItselfWhileOnScreen) {
    LevelModel levels;
    std::vector<std::vector<float>> seen;
    const LevelSource source{&levels, [](const LevelModel& model) { return model.outputLevels(); }};
    auto* content = new QWidget;
    LiveLevels live(*source.model, content, [&](const LevelModel& model) { seen.push_back(source.compute(model)); });
    ASSERT_EQ(seen.size(), 1u) << "filled at once";

    levels.update({}, {0.5f, 0.25f}, 0.5f, {}, {});
    // At least one refresh is required, not exactly one, since a single update may notify more
    // than once.
    ASSERT_GE(seen.size(), 2u);
    // The model holds snapped levels, so the expected values pass through snap() too.
    EXPECT_EQ(seen.back(), (std::vector<float>{LevelModel::snap(0.5f), LevelModel::snap(0.25f)}));

    const auto before = MeterWatch::shared().viewCount();
    // The second round shows that hiding leaves the view able to be counted again.
    for (int round = 0; round < 2; ++round) {
        live.show();
        test::settle();
        EXPECT_EQ(MeterWatch::shared().viewCount(), before + 1);
        live.show();  // shown again: still one view
        EXPECT_EQ(MeterWatch::shared().viewCount(), before + 1);
        live.hide();
        test::settle();
        EXPECT_EQ(MeterWatch::shared().viewCount(), before);
    }
    live.show();
    test::settle();
    {
        // This view is destroyed while still shown, without a hide() before it.
        LiveLevels gone(levels, new QWidget, [](const LevelModel&) {});
        gone.show();
        test::settle();
        EXPECT_EQ(MeterWatch::shared().viewCount(), before + 2);
    }
    EXPECT_EQ(MeterWatch::shared().viewCount(), before + 1) << "a view that goes takes its count with it";
}

}  // namespace
}  // namespace fw
