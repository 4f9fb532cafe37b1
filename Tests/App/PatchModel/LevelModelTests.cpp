// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <cmath>
#include <limits>

#include "App/PatchModel/LevelModel.hpp"

namespace fw {
namespace {

using ::testing::ElementsAre;
using ::testing::FloatNear;
using ::testing::IsEmpty;

// Checks how raw meter readings become display levels, and when a change is announced. Readings
// are snapped to steps of 60/32 = 1.875 dB above -60 dB, with step 0 shown as silence: 0.0011 lies
// 0.83 dB up and rounds to 0, while 0.0012 lies 1.58 dB up and rounds to step 1, about 0.00124. An
// update publishes a group of levels only if its snapped values differ from those shown. The raw
// mix and the cables' sound gate are both derived from the source levels.
TEST(LevelModel, LevelsSnapTo32StepsOverSixtyDecibels) {
    const struct {
        float level;
        float snapped;
    } cases[] = {
        {1e-7f, 0},      {0, 0},
        {-0.5f, 0},      {std::numeric_limits<float>::quiet_NaN(), 0},
        {0.0011f, 0},    {0.0012f, 0.00124f},
        {0.5f, 0.5233f}, {1.0f, 1.0f},
        {4.0f, 1.0f},    {std::numeric_limits<float>::infinity(), 1.0f},
    };
    for (const auto& c : cases) EXPECT_NEAR(LevelModel::snap(c.level), c.snapped, 1e-4f) << c.level;
    // Full scale must be exact, beyond the tolerance used above.
    EXPECT_EQ(LevelModel::snap(1.0f), 1.0f);
}

TEST(LevelModel, PublishesOnlyWhatVisiblyMovedAndClearsOnEmptyReadings) {
    LevelModel model;
    int sources = 0, outputs = 0, sinks = 0, mixes = 0;
    const auto s1 = model.sourceLevelsChanged.connect([&](const auto&) { ++sources; });
    const auto s2 = model.outputLevelsChanged.connect([&](const auto&) { ++outputs; });
    const auto s3 = model.sinkLevelsChanged.connect([&](const auto&) { ++sinks; });
    const auto s4 = model.rawMixChanged.connect([&](const auto&) { ++mixes; });

    model.update({{"a", {0.2f, 0.0f}}, {"b", {0.0f, 0.7f}}}, {0.5f, 0.5f}, 0.5f, {{"spk", {0.5f}}}, {0.6f});
    // The mix takes the louder source per channel: 0.2 from "a" on the left, 0.7 from "b" on the
    // right.
    EXPECT_THAT(model.rawMix(), ElementsAre(LevelModel::snap(0.2f), LevelModel::snap(0.7f)));
    EXPECT_THAT(model.outputLevels(), ElementsAre(FloatNear(0.5233f, 1e-4f), FloatNear(0.5233f, 1e-4f)));
    EXPECT_EQ(model.outputLevel(), LevelModel::snap(0.5f));
    model.update({{"a", {0.2001f, 0.0f}}, {"b", {0.0f, 0.7f}}}, {0.5f, 0.5f}, 0.5f, {{"spk", {0.5f}}},
                 {0.6f});
    // The first reading fired each of the four signals once. 0.2001 falls on the same step as 0.2,
    // so the second adds nothing.
    EXPECT_EQ(sources + outputs + sinks + mixes, 4);  // the second reading snaps to what is shown

    model.update({{"a", {0.3f}}}, {}, 0, {}, {});
    // A source with one channel counts for both sides of the mix.
    EXPECT_THAT(model.rawMix(), ElementsAre(LevelModel::snap(0.3f), LevelModel::snap(0.3f)));
    model.setDuckBadges({{"spk", DuckBadge{-12, "Mikro"}}});
    model.update({}, {}, 0, {}, {});
    // The badges have their own setter and are cleared through it, apart from the readings.
    model.setDuckBadges({});
    EXPECT_THAT(model.sourceLevels(), IsEmpty());
    EXPECT_THAT(model.sinkLevels(), IsEmpty());
    EXPECT_THAT(model.outputLevels(), IsEmpty());
    EXPECT_THAT(model.outputPreLevels(), IsEmpty());
    EXPECT_THAT(model.rawMix(), IsEmpty());
    EXPECT_THAT(model.duckBadges(), IsEmpty());
    EXPECT_EQ(model.outputLevel(), 0);
}

TEST(LevelModel, OnlySourcesTellTheCablesThatSoundFlows) {
    LevelModel model;
    auto& gate = model.cableSound();
    // Settles the gate before the counter is attached, so that only later changes are counted.
    model.update({}, {}, 0, {}, {});
    int changes = 0;
    const auto watch = gate.hasSoundChanged.connect([&](bool) { ++changes; });

    model.update({{"mic", {0, 0}}}, {0.8f, 0.8f}, 0.8f, {{"spk", {0.8f, 0.8f}}}, {0.8f, 0.8f});
    EXPECT_FALSE(gate.hasSound());  // loud outputs fed by silent sources
    model.update({{"mic", {0, 0.0005f}}, {"app", {0.3f}}}, {}, 0, {}, {});
    EXPECT_TRUE(gate.hasSound());
    // From 0.3 to 0.31 the shown level rises from step 26 to 27, yet the gate stays open and must
    // not signal again.
    model.update({{"mic", {0, 0.0005f}}, {"app", {0.31f}}}, {}, 0, {}, {});
    EXPECT_EQ(changes, 1);

    // Each patch has its own: another patch's silent meters leave this one's cables flowing.
    LevelModel other;
    other.update({}, {}, 0, {}, {});
    other.update({{"mic", {0}}}, {}, 0, {}, {});
    EXPECT_TRUE(gate.hasSound());
    EXPECT_FALSE(other.cableSound().hasSound());
    model.update({}, {}, 0, {}, {});  // stopped
    EXPECT_FALSE(gate.hasSound());
    // One change for opening and one for closing.
    EXPECT_EQ(changes, 2);
}

}  // namespace
}  // namespace fw
