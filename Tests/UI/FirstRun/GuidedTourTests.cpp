// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "UI/Support/UITest.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/Theme/Palette.hpp"
#include "UI/Tour/GuidedTour.hpp"
#include "UI/Tour/GuidedTourOverlay.hpp"
#include "UI/Tour/TourAnchors.hpp"

namespace fw {
namespace {

// Checks an eight-step tour, first as plain rules and then as an overlay on a real window. The
// rule tests drive GuidedTour alone: its step index, its change signal and the geometry that
// places the card. The overlay tests share the fixture's tour with the overlay, so a step set on
// the tour moves the overlay and a click on the overlay is read back from the tour. The fixture
// marks a single label as an anchor, which gives step 0 a spotlight and leaves step 1 without one.
TEST(GuidedTourRules, StepsMoveForwardAndBackAndEndAfterTheLast) {
    GuidedTour tour;
    ASSERT_EQ(tour.steps().size(), 8u);
    EXPECT_EQ(tour.steps().front().target, TourTarget::deviceList);
    EXPECT_EQ(tour.steps().back().target, TourTarget::addOutput);
    int changes = 0;
    const Subscription counted = tour.stepChanged.connect([&] { ++changes; });

    tour.next();
    tour.back();
    EXPECT_FALSE(tour.stepIndex()) << "idle: nothing moves";
    tour.setStepIndex(0);
    tour.back();
    EXPECT_EQ(tour.stepIndex(), 0) << "no step before the first";
    for (int i = 0; i < 7; ++i) tour.next();
    EXPECT_EQ(tour.stepIndex(), 7);
    EXPECT_EQ(GuidedTour::counter(7, 8), "8/8");
    tour.next();
    EXPECT_FALSE(tour.stepIndex());
    EXPECT_EQ(tour.current(), nullptr);
    // setStepIndex(0) signals once, the moves up to step 7 seven times and the end once, which
    // makes nine. Calls made while idle and back() on step 0 must stay silent, or the count would
    // be higher.
    EXPECT_EQ(changes, 9);

    EXPECT_EQ(tourTargetFromRaw("transportAB"), TourTarget::transportAB);
    EXPECT_FALSE(tourTargetFromRaw("matrix"));
}

TEST(GuidedTourRules, TheCardGoesBelowAboveBesideOrInTheMiddleAndStaysInside) {
    struct Case {
        const char* what;
        QSizeF overlay;
        std::optional<QRectF> spotlight;
        QPointF centre;
    };
    // The card's centre lies 108 above or below the target's edge or 198 beside it, and x stays at
    // least 186 from either side. Row two: the target's middle, x 740, is clamped to 800 - 186 =
    // 614, and y is 300 + 108 = 408. Row three: 530 + 108 = 638 is past the height of 600, so y
    // becomes 480 - 108 = 372.
    const Case cases[] = {
        {"no spotlight: the middle", {800, 600}, std::nullopt, {400, 300}},
        {"room below, clamped to the right edge", {800, 600}, QRectF(700, 250, 80, 50), {614, 408}},
        {"no room below: above", {800, 600}, QRectF(300, 480, 80, 50), {340, 372}},
        {"neither: to the right at mid-height", {800, 300}, QRectF(100, 100, 80, 100), {378, 150}},
        {"neither, no room right: to the left", {800, 300}, QRectF(600, 100, 100, 100), {402, 150}},
        {"clamped to the top-left corner", {800, 600}, QRectF(0, 0, 20, 20), {186, 128}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GuidedTour::cardCentre(c.overlay, c.spotlight), c.centre) << c.what;
    }
    // The target grows by 7 on every side: 10 - 7 = 3 and 20 + 2 * 7 = 34.
    EXPECT_EQ(GuidedTour::spotlight(QRectF(10, 10, 20, 20)), QRectF(3, 3, 34, 34));
}

class GuidedTourOverlayTest : public test::UITest {
protected:
    GuidedTourOverlayTest() {
        window.resize(900, 600);
        auto* row = new QHBoxLayout(&window);
        list = new QLabel(QStringLiteral("Geräte"), &window);
        list->setFixedSize(200, 500);
        row->addWidget(list, 0, Qt::AlignTop | Qt::AlignLeft);
        row->addStretch();
        TourAnchors::mark(*list, TourTarget::deviceList);
        window.show();
        test::settle();
    }
    // Ends the tour while it and the window still exist; the overlay, a local of the test, is
    // already gone by then.
    ~GuidedTourOverlayTest() override { tour.setStepIndex(std::nullopt); }

    // A hidden button counts as absent, so nullptr means that the user sees no such button.
    QPushButton* button(GuidedTourOverlay& overlay, const char* text) {
        for (auto* b : overlay.card().findChildren<QPushButton*>())
            if (b->text() == uiText(text) && b->isVisible()) return b;
        return nullptr;
    }

    static void expectCardAt(const GuidedTourOverlay& overlay, QPointF centre) {
        const QPointF at = QRectF(overlay.card().geometry()).center();
        // Widget geometry is in whole pixels, so a centre can be half a pixel off; hence the
        // tolerance of 1.
        EXPECT_NEAR(at.x(), centre.x(), 1);
        EXPECT_NEAR(at.y(), centre.y(), 1);
    }

    GuidedTour tour;
    QWidget window;
    QLabel* list;
};

TEST_F(GuidedTourOverlayTest, TheSpotlightFollowsTheTargetAndClicksOutsideTheCardMoveOn) {
    GuidedTourOverlay overlay(tour, window);
    EXPECT_FALSE(overlay.isVisible()) << "idle: nothing over the window";

    tour.setStepIndex(0);
    test::settle();
    ASSERT_TRUE(overlay.isVisible());
    ASSERT_TRUE(overlay.spotlight());
    EXPECT_EQ(*overlay.spotlight(), GuidedTour::spotlight(QRectF(list->mapTo(&window, QPoint()), QSizeF(list->size()))));
    EXPECT_FALSE(button(overlay, "Zurück"));
    ASSERT_TRUE(button(overlay, "Weiter"));
    test::saveScreenshot(window, "tour-step-1");

    // A click on the card's background does nothing; one on the scrim or in the spotlight moves on.
    QTest::mouseClick(&overlay.card(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(tour.stepIndex(), 0);
    const double firstX = QRectF(overlay.card().geometry()).center().x();
    QTest::mouseClick(&overlay, Qt::LeftButton, {}, overlay.spotlight()->center().toPoint());
    EXPECT_EQ(tour.stepIndex(), 1);
    test::settle();
    test::advanceUI(fromSeconds(0.1));
    const double gliding = QRectF(overlay.card().geometry()).center().x();
    // With no anchor for step 1 the card heads for the middle of the 900 wide window, x 450. After
    // 0.1 s it must have left its start but not yet arrived.
    EXPECT_GT(gliding, firstX + 1) << "the card glides to its new place";
    EXPECT_LT(gliding, 449);
    test::advanceUI(fromSeconds(0.2));
    EXPECT_FALSE(overlay.spotlight()) << "the driver badge is not on screen here";
    expectCardAt(overlay, {450, 300});
    ASSERT_TRUE(button(overlay, "Zurück"));

    // The window grows: the overlay and its card follow.
    window.resize(1200, 800);
    test::settle();
    EXPECT_EQ(overlay.size(), QSize(1200, 800));
    expectCardAt(overlay, {600, 400});

    tour.setStepIndex(7);
    test::settle();
    ASSERT_TRUE(button(overlay, "Fertig"));
    button(overlay, "Fertig")->click();
    EXPECT_FALSE(tour.stepIndex());
    EXPECT_FALSE(overlay.isVisible());
}

}  // namespace
}  // namespace fw
