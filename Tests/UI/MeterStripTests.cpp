// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <QPaintEvent>
#include <QRegion>
#include <QTest>
#include <QWheelEvent>

#include "App/PatchModel/GainTaper.hpp"
#include "UI/Meters/HorizontalMeterVolume.hpp"
#include "UI/Meters/MeterStripView.hpp"
#include "UI/Support/UITest.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

// Checks the meter strip and the single horizontal bar as volume controls: the arithmetic from a
// pointer place to a channel and a position between 0 and 1, the gestures that hand positions to
// callbacks, and how much is repainted after a model change. The first two tests call static
// functions with plain numbers; the later ones show or grab real widgets, mostly driving them with
// Qt mouse and wheel events after test::settle(). The strip's gesture tests share Owner, which
// records the calls and turns positions into gains. A new gain reaches the strip only through
// another setModel().
TEST(MeterStrip, ChannelsAndPositionsUnderThePointer) {
    // Two bars of 18.5 leave 3 of the 40 points for the gap, so the second bar starts at 21.5: x
    // 20 still counts as channel 0 and x 22 as channel 1. Far to the right the last channel is
    // kept.
    EXPECT_DOUBLE_EQ(MeterStrip::verticalBarWidth(40, 2), 18.5);
    EXPECT_EQ(MeterStrip::verticalChannelAt(20, 40, 2), 0);
    EXPECT_EQ(MeterStrip::verticalChannelAt(22, 40, 2), 1);
    EXPECT_EQ(MeterStrip::verticalChannelAt(500, 40, 2), 1);
    EXPECT_EQ(MeterStrip::verticalBarWidth(4, 3), 1) << "never narrower than a point";
    EXPECT_DOUBLE_EQ(MeterStrip::horizontalRowHeight(2), 16);
    EXPECT_EQ(MeterStrip::horizontalChannelAt(18, 2), 0) << "the gap belongs to the row above";
    EXPECT_EQ(MeterStrip::horizontalChannelAt(21, 2), 1);

    // Vertical positions count from the bottom, so y 25 of 100 gives 1 - 0.25 = 0.75, and places
    // outside the strip end at 1 or 0.
    EXPECT_DOUBLE_EQ(MeterStrip::verticalPosition(25, 100), 0.75);
    EXPECT_EQ(MeterStrip::verticalPosition(-30, 100), 1);
    EXPECT_EQ(MeterStrip::verticalPosition(130, 100), 0);
    // The track runs from x 24 to x 124, which makes 74 its middle: (74 - 24) / 100 = 0.5.
    EXPECT_DOUBLE_EQ(MeterStrip::horizontalPosition(74, 24, 124), 0.5);
    EXPECT_EQ(MeterStrip::horizontalPosition(10, 24, 124), 0) << "over the labels";

    // Ten units of scrolling move the position by 0.06, that is 0.006 a unit; results are held
    // between 0 and 1 even when the start lies outside.
    EXPECT_DOUBLE_EQ(MeterStrip::scrolled(0.5, 10), 0.56);
    EXPECT_EQ(MeterStrip::scrolled(0.5, -100), 0);
    EXPECT_EQ(MeterStrip::scrolled(1.2, 1), 1) << "never a position above 1";
}

TEST(MeterStrip, TheSharedLineWarnsAboveUnityAndDimsWhenDisabled) {
    struct Case {
        std::vector<double> fracs;
        bool split;
        bool enabled;
        // Empty when no shared line is expected; the opacity of such a case is then not looked at.
        std::optional<QColor> colour;
        double opacity;
    };
    const QColor custom = Qt::cyan;
    // The first two cases bracket the warning threshold: 1.0005 still keeps the model's own
    // colour, 1.002 takes the warning colour. A disabled strip keeps its colour and only drops to
    // opacity 0.35.
    const Case cases[] = {
        {{1.0005}, false, true, custom, 1},
        {{1.002}, false, true, Color::fwWarn(), 1},
        {{0.5}, false, false, custom, 0.35},
        {{}, false, true, std::nullopt, 0},
        {{0.5, 0.7}, true, true, std::nullopt, 0},  // split: each bar has its own
    };
    for (const Case& c : cases) {
        MeterStripModel model{.levels = {0.1f, 0.2f}, .lineFracs = c.fracs, .lineColor = custom, .enabled = c.enabled,
                              .split = c.split};
        const auto line = MeterStrip::horizontalSharedLine(model, {124, 36});
        ASSERT_EQ(line.has_value(), c.colour.has_value());
        // The assertion above ends the test on a mismatch, so past this line both optionals hold a
        // value.
        if (!line) continue;
        EXPECT_EQ(line->color, *c.colour);
        EXPECT_EQ(line->opacity, c.opacity);
        EXPECT_EQ(line->rect.width(), 2.5);
    }
    // In a split model each bar takes the line at its own index, here 0.6 for channel 1.
    const auto bar = MeterStrip::barInput({.levels = {0.1f, 0.2f}, .lineFracs = {0.3, 0.6}, .split = true}, 1);
    EXPECT_EQ(bar.lineFrac, 0.6);
}

// The owner of a strip in a card: positions turned into gains along the fader taper.
struct Owner {
    // Starts at unity and is overwritten by every position the strip reports through onSetFrac.
    float gain = 1;
    // Each reported position with its channel; no channel means that the position is for all of
    // them.
    std::vector<std::pair<double, std::optional<int>>> positions;
    int resets = 0;
    int toggles = 0;
    // The callbacks capture this, so the owner must stay in place and outlive the strip that holds
    // the model. The line is worked out from the gain at the time of the call; a later gain shows
    // only in a newly built model.
    MeterStripModel model(bool split = false) {
        return {.levels = {0.3f, 0.3f},
                .lineFracs = {GainTaper::position(gain, false)},
                .split = split,
                .onSetFrac =
                    [this](double position, std::optional<int> channel) {
                        positions.emplace_back(position, channel);
                        gain = GainTaper::gain(static_cast<float>(position), false);
                    },
                .onAltToggle = [this] { ++toggles; },
                .onResetVolume = [this] { ++resets; }};
    }
};

class MeterStripGestureTest : public test::UITest {
protected:
    // At a height of 100 points a pointer at y stands for 1 - y / 100, which the expected values
    // below rely on: y 50 is 0.5, y 75 is 0.25, y 20 is 0.8.
    MeterStripGestureTest() {
        strip.setModel(owner.model());
        strip.resize(40, 100);
        strip.show();
        test::settle();
    }
    // Declared before the strip so that it is destroyed after it: the strip's callbacks point into
    // this object.
    Owner owner;
    MeterVolumeStack strip{{}, 40};
};

TEST_F(MeterStripGestureTest, DraggingSetsTheGainTheTaperGives) {
    QTest::mousePress(&strip, Qt::LeftButton, {}, QPoint(10, 50));
    QTest::mouseMove(&strip, QPoint(10, 75));
    QTest::mouseRelease(&strip, Qt::LeftButton, {}, QPoint(10, 75));
    // The press and the move each report a place; the release at the place of the last move adds
    // none.
    ASSERT_EQ(owner.positions.size(), 2u);
    EXPECT_DOUBLE_EQ(owner.positions[0].first, 0.5);
    EXPECT_DOUBLE_EQ(owner.positions[1].first, 0.25);
    EXPECT_FALSE(owner.positions[1].second) << "not split: all channels";
    EXPECT_NEAR(owner.gain, 0.25 * 0.25 * 0.25, 1e-6) << "the cube below unity";
}

TEST_F(MeterStripGestureTest, ADoubleClickSetsEachClickThenAsksForTheReset) {
    test::doubleClick(strip, QPoint(10, 20));
    EXPECT_EQ(owner.positions.size(), 2u) << "each click sets the place";
    EXPECT_EQ(owner.resets, 1);
}

// An owner that tells a drag's steps from its end: each step is handed out to be heard and the place it is
// let go at once to be stored; a wheel step is a gesture of its own, a reset ends the double click's gesture,
// and a strip hidden while held drops the drag.
TEST_F(MeterStripGestureTest, AnOwnerThatCommitsGetsOneCommitPerGesture) {
    // Filled by reference from the model's callbacks, so a commit can be told apart from the steps
    // that Owner records.
    std::vector<double> commits;
    int cancels = 0;
    MeterStripModel model = owner.model();
    model.onCommit = [&](double position, std::optional<int>) { commits.push_back(position); };
    model.onCancel = [&] { ++cancels; };
    strip.setModel(model);

    QTest::mousePress(&strip, Qt::LeftButton, {}, QPoint(10, 50));
    QTest::mouseMove(&strip, QPoint(10, 60));
    QTest::mouseMove(&strip, QPoint(10, 75));
    // One step for the press and one for each of the two moves.
    EXPECT_EQ(owner.positions.size(), 3u);
    EXPECT_TRUE(commits.empty()) << "nothing is stored while held";
    QTest::mouseRelease(&strip, Qt::LeftButton, {}, QPoint(10, 75));
    EXPECT_EQ(commits, std::vector<double>{0.25});

    const QPointF at(20, 50);
    // One notch upwards, 120 in Qt's angle units. The event can live on the stack because
    // sendEvent() delivers it before returning.
    QWheelEvent wheel(at, strip.mapToGlobal(at), {}, QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(&strip, &wheel);
    // With onCommit set, a wheel step goes straight to the commit and is not reported as a drag
    // step as well.
    EXPECT_EQ(owner.positions.size(), 3u);
    ASSERT_EQ(commits.size(), 2u);

    test::doubleClick(strip, QPoint(10, 20));
    EXPECT_EQ(owner.resets, 1);
    ASSERT_EQ(commits.size(), 3u) << "the first click only: the reset stands";
    // y 20 gives 1 - 20 / 100 = 0.8, the place of the first click.
    EXPECT_DOUBLE_EQ(commits.back(), 0.8);

    QTest::mousePress(&strip, Qt::LeftButton, {}, QPoint(10, 50));
    strip.hide();
    EXPECT_EQ(cancels, 1);
    strip.show();
    // The hide has already ended the drag, so this late release finds nothing to commit and the
    // count stays at 3.
    QTest::mouseRelease(&strip, Qt::LeftButton, {}, QPoint(10, 50));
    EXPECT_EQ(commits.size(), 3u);
}

TEST_F(MeterStripGestureTest, OptionAtTheStartOfADragSwitchesSplitForThatDrag) {
    // x 30 lies past 21.5, where the second bar starts, so the drag belongs to channel 1 even
    // after the pointer moves to x 2.
    QTest::mousePress(&strip, Qt::LeftButton, Qt::AltModifier, QPoint(30, 50));
    QTest::mouseMove(&strip, QPoint(2, 60), 0);
    QTest::mouseRelease(&strip, Qt::LeftButton, Qt::AltModifier, QPoint(2, 60));
    // Owner only counts the toggle and leaves its model unsplit, so the channel in the reported
    // positions comes from the strip switching split for this drag by itself.
    EXPECT_EQ(owner.toggles, 1);
    ASSERT_EQ(owner.positions.size(), 2u);
    EXPECT_EQ(owner.positions[0].second, 1) << "the channel under the pointer at the press";
    EXPECT_EQ(owner.positions[1].second, 1) << "kept for the whole drag";

    // The same gesture from the other side: with split already on, Option turns it off and the
    // position carries no channel.
    strip.setModel(owner.model(true));
    owner.positions.clear();
    QTest::mousePress(&strip, Qt::LeftButton, Qt::AltModifier, QPoint(30, 50));
    QTest::mouseRelease(&strip, Qt::LeftButton, Qt::AltModifier, QPoint(30, 50));
    EXPECT_EQ(owner.toggles, 2);
    EXPECT_FALSE(owner.positions[0].second) << "split on: the toggled drag sets all channels";
}

TEST_F(MeterStripGestureTest, TheWheelStepsThePositionAndNothingActsWhenDisabled) {
    // Takes the angle first because most calls need only that, while QWheelEvent expects the pixel
    // delta before the angle delta.
    const auto wheel = [&](QPoint angle, QPoint pixels = {}) {
        const QPointF at(20, 50);
        QWheelEvent event(at, strip.mapToGlobal(at), pixels, angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&strip, &event);
    };
    owner.gain = 0.125f;  // position 0.5
    // Needed after changing the gain: the strip steps from the line in its model, and model()
    // reads the gain only when called.
    strip.setModel(owner.model());
    wheel(QPoint(0, 120 * 10));  // ten notches
    ASSERT_EQ(owner.positions.size(), 1u);
    // 1200 / 120 makes ten notches, and 0.5 + 10 * 0.006 = 0.56.
    EXPECT_NEAR(owner.positions[0].first, 0.56, 1e-9);
    // -100 outweighs 30 by size, not by sign. It moves the position by -0.6, which ends at 0 from
    // either 0.5 or 0.56.
    wheel({}, QPoint(-100, 30));  // a touchpad: the larger amount wins
    EXPECT_NEAR(owner.positions[1].first, 0.0, 1e-9);

    // The callbacks stay connected, so the empty record below is owed to the enabled flag alone.
    MeterStripModel disabled = owner.model();
    disabled.enabled = false;
    strip.setModel(disabled);
    owner.positions.clear();
    QTest::mousePress(&strip, Qt::LeftButton, {}, QPoint(10, 50));
    QTest::mouseRelease(&strip, Qt::LeftButton, {}, QPoint(10, 50));
    test::doubleClick(strip, QPoint(10, 50));
    wheel(QPoint(0, 120));
    EXPECT_TRUE(owner.positions.empty());
    EXPECT_EQ(owner.resets, 0);
}

TEST_F(MeterStripGestureTest, TheSingleBarReportsThePointersPlaceAcrossItsWidth) {
    // Declared before the bar, whose callback refers to it.
    std::vector<double> positions;
    HorizontalMeterVolume bar({.lineFrac = 0.03, .onSetFrac = [&](double p) { positions.push_back(p); }});
    bar.resize(100, 10);
    bar.show();
    test::settle();
    // Here the position is x over the width: 60 / 100 = 0.6, and x 150, beyond the right edge, is
    // held at 1.
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(60, 5));
    QTest::mouseMove(&bar, QPoint(150, 5));
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(150, 5));
    // Ten notches down take off 0.06. The start is the model's line at 0.03, so the result is held
    // at 0; from the last dragged place, 1.0, it would have been 0.94.
    QWheelEvent wheel(QPointF(50, 5), bar.mapToGlobal(QPointF(50, 5)), {}, QPoint(0, -1200), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&bar, &wheel);
    EXPECT_EQ(positions, (std::vector<double>{0.6, 1.0, 0.0}));

    // The coloured part is the level's share times the scale, 0.8995 * 0.5 = 0.4497. A scale above
    // 1 does not push it past the level itself, and a bar that is off has no colour.
    HorizontalMeterVolume::Model level{.level = 0.5f, .colorScale = 0.5};
    EXPECT_NEAR(HorizontalMeterVolume::levelFraction(level), 0.8995, 1e-3);
    EXPECT_NEAR(HorizontalMeterVolume::colorFraction(level), 0.4497, 1e-3);
    level.colorScale = 1.5;
    EXPECT_NEAR(HorizontalMeterVolume::colorFraction(level), 0.8995, 1e-3);
    level.on = false;
    EXPECT_EQ(HorizontalMeterVolume::colorFraction(level), 0);
}

// The single bar as one gesture for an owner that commits: each place of a drag is handed out to be heard
// and the one it is let go at once to be stored; a wheel step stands alone, a double click only resets, and
// a bar hidden while held drops the drag.
TEST_F(MeterStripGestureTest, TheSingleBarCommitsOncePerGesture) {
    std::vector<double> steps, commits;
    int resets = 0, cancels = 0;
    HorizontalMeterVolume bar({.lineFrac = 0.5,
                               .onSetFrac = [&](double p) { steps.push_back(p); },
                               .onResetVolume = [&] { ++resets; },
                               .onCommit = [&](double p) { commits.push_back(p); },
                               .onCancel = [&] { ++cancels; }});
    bar.resize(100, 10);
    bar.show();
    test::settle();

    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(60, 5));
    QTest::mouseMove(&bar, QPoint(30, 5));
    QTest::mouseMove(&bar, QPoint(20, 5));
    // Each place is x over the width of 100; the release at x 20 then commits the last one without
    // another step.
    EXPECT_EQ(steps, (std::vector<double>{0.6, 0.3, 0.2}));
    EXPECT_TRUE(commits.empty()) << "nothing is stored while held";
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(20, 5));
    EXPECT_EQ(commits, std::vector<double>{0.2});

    QWheelEvent wheel(QPointF(50, 5), bar.mapToGlobal(QPointF(50, 5)), {}, QPoint(0, 1200), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&bar, &wheel);
    EXPECT_EQ(steps.size(), 3u);
    ASSERT_EQ(commits.size(), 2u);
    // The ten notches start from the model's 0.5, not from the 0.2 just committed, which would
    // have given 0.26.
    EXPECT_NEAR(commits.back(), 0.56, 1e-9);

    test::doubleClick(bar, QPoint(90, 5));
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(commits.size(), 3u) << "the first click only: the reset stands";

    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(40, 5));
    bar.hide();
    EXPECT_EQ(cancels, 1);
    bar.show();
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(40, 5));
    EXPECT_EQ(commits.size(), 3u);
}

// A strip as tall as its card paints again only what a step changed: the line's old and new places for
// a fader step, the segments a level lit or put out, all of it when its labels change, nothing for the
// same picture.
class MeterStripPaintTest : public test::UITest {};

TEST_F(MeterStripPaintTest, AStepPaintsOnlyWhatItChanged) {
    // Collects the regions of all paint events since the last clear. Returning false lets each
    // event go on to the strip, so it still paints as usual.
    struct Paints : QObject {
        QRegion painted;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(event)->region();
            return false;
        }
    } paints;
    MeterStripModel model{.levels = {0.5f, 0.5f}, .lineFracs = {0.5}};
    MeterVolumeStack strip{model, 40};
    strip.resize(40, 200);
    strip.show();
    test::settle();
    // Installed only after the first full paint has settled, so that paint is not counted.
    strip.installEventFilter(&paints);
    // Changes the one shared model, so the steps build on each other and each is compared with the
    // picture the previous one left. The region is cleared before setModel() and read after
    // settling, when the paint events have arrived.
    const auto step = [&](auto change) {
        change(model);
        paints.painted = QRegion();
        strip.setModel(model);
        test::settle();
        return paints.painted.boundingRect();
    };
    const QRect line = step([](MeterStripModel& m) { m.lineFracs = {0.6}; });
    EXPECT_GT(line.height(), 0);
    // From 0.5 to 0.6 is 20 points. The box spans both places of the line, so the limit leaves
    // room for its thickness.
    EXPECT_LT(line.height(), 40) << "the line moved by a tenth of 200 points";
    // The first level stays at 0.5. The second bar starts at 21.5, so a box beginning left of 20
    // would mean that the first bar was painted too.
    const QRect level = step([](MeterStripModel& m) { m.levels = {0.5f, 1.0f}; });
    EXPECT_GE(level.left(), 20) << "only the second bar lit more segments";
    EXPECT_LT(level.height(), 200);
    EXPECT_TRUE(step([](MeterStripModel&) {}).isEmpty());
    EXPECT_EQ(step([](MeterStripModel& m) { m.labels = {"L", "R"}; }), strip.rect());
}

// The strip keeps its last picture between a step and its paint: after a resize it draws what a strip
// made at the new size draws.
TEST_F(MeterStripPaintTest, AResizedStripDrawsLikeOneMadeAtItsNewSize) {
    const MeterStripModel model{.levels = {0.8f, 0.3f}, .lineFracs = {0.7}};
    MeterVolumeStack resized{model, 40};
    resized.resize(40, 200);
    // Gives the strip its model at the height of 200, so anything kept for that size has to be
    // dropped by the resize to 120. Neither strip is shown; grab() renders them.
    resized.setModel(model);
    resized.resize(40, 120);
    MeterVolumeStack fresh{model, 40};
    fresh.resize(40, 120);
    EXPECT_EQ(resized.grab().toImage(), fresh.grab().toImage());
}

}  // namespace
}  // namespace fw
