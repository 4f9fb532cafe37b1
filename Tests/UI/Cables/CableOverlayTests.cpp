// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsView>
#include <QTest>
#include <QWheelEvent>
#include <cmath>

#include "App/PatchModel/CableSoundGate.hpp"
#include "Support/UI/CableCallbackLog.hpp"
#include "Support/UI/CableFixtureScene.hpp"
#include "UI/Support/UITest.hpp"

// The cable layer over placeholder cards in a real view: what the pointer does at three zoom levels,
// when the LEDs run, and pictures of the dense patch in both flows and in the overview.

namespace fw {
namespace {

class CableOverlayTest : public test::UITest {
protected:
    explicit CableOverlayTest(GraphFlowDirection flow = GraphFlowDirection::down) : fixture(flow) {}

    /// The graph in a window at `zoom`, the whole scene in view.
    void show(double zoom) {
        overlay = fixture.addOverlay(test::loggingCallbacks(log), sound);
        view = std::make_unique<QGraphicsView>(&fixture.scene);
        view->setFrameShape(QFrame::NoFrame);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setRenderHint(QPainter::Antialiasing);
        view->setTransform(QTransform::fromScale(zoom, zoom));
        const QSizeF size = fixture.size() * zoom;
        view->resize(static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height())));
        view->setWindowTitle(QStringLiteral("Graph"));
        view->show();
        overlay->attachScrollHost(*view->viewport());
        test::settle();
    }

    QPoint at(GraphPoint p) const { return view->mapFromScene(toQt(p)); }

    /// A point on `cableID`'s route 30 points from every other cable and 48 from every port: there the
    /// pointer can only mean that cable.
    GraphPoint lonelyPointOn(const std::string& cableID) {
        CableOverlayModel model;
        model.setInputs(fixture.inputs());
        model.setSize(fromQt(fixture.size()));
        const CableLines& lines = model.routeCache().lines;
        auto distanceToLine = [](GraphPoint p, const Polyline& line) {
            double best = 1e9;
            for (std::size_t i = 1; i < line.size(); ++i) {
                const GraphPoint a = line[i - 1], d = line[i] - a;
                const double length2 = d.x * d.x + d.y * d.y;
                const double t = length2 > 0 ? std::clamp(((p.x - a.x) * d.x + (p.y - a.y) * d.y) / length2, 0.0, 1.0) : 0;
                best = std::min(best, distance(p, a + d * t));
            }
            return best;
        };
        const Polyline& line = lines.at(cableID);
        for (std::size_t i = 1; i < line.size(); ++i)
            for (double f : {0.5, 0.3, 0.7}) {
                const GraphPoint p = line[i - 1] + (line[i] - line[i - 1]) * f;
                const bool alone = std::all_of(lines.begin(), lines.end(), [&](const auto& other) {
                    return other.first == cableID || distanceToLine(p, other.second) > 30;
                });
                const bool awayFromPorts = std::all_of(model.portPoints().begin(), model.portPoints().end(),
                                                       [&](const auto& port) { return distance(p, port.second) > 48; });
                if (alone && awayFromPorts) return p;
            }
        ADD_FAILURE() << "no lonely point on " << cableID;
        return line.front();
    }

    void wheel(GraphPoint p, int notches) {
        const QPointF local = at(p);
        QWheelEvent event(local, view->viewport()->mapToGlobal(local), QPoint(), QPoint(0, notches * 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &event);
    }

    test::CableFixtureScene fixture;
    CableSoundGate sound;
    PortsAndCablesOverlay* overlay = nullptr;
    std::unique_ptr<QGraphicsView> view;
    std::vector<std::string> log;
};

class CableOverlayZoomTest : public CableOverlayTest, public ::testing::WithParamInterface<double> {};

// Near a cable the layer takes the pointer; 30 points off it the card beneath gets the click. Points
// are the scene's, so every zoom must agree.
TEST_P(CableOverlayZoomTest, PointerHitsCablesAndPortsAndPassesToCardsElsewhere) {
    show(GetParam());
    const std::string synth = "src10.out→out4.in";
    const GraphPoint onCable = lonelyPointOn(synth);
    const GraphPoint nearCable = onCable + GraphPoint{0, 10};

    QTest::mouseMove(view->viewport(), at(nearCable));
    test::settle();
    EXPECT_EQ(overlay->model().state().hovered, synth);

    wheel(nearCable, 3);
    wheel(nearCable, -3);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at(nearCable));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::AltModifier, at(nearCable));
    EXPECT_EQ(log, (std::vector<std::string>{"gain " + synth + " 0.03", "gain " + synth + " -0.03",
                                             "cut " + synth, "altCut " + synth}));

    // A card's middle is far from every cable: the click is the card's.
    log.clear();
    test::FixtureCard* card = fixture.cards[5];  // the browser's source card
    const QPointF middle = card->mapToScene(card->boundingRect().center());
    QTest::mouseMove(view->viewport(), view->mapFromScene(middle));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->mapFromScene(middle));
    EXPECT_EQ(card->presses, 1);
    EXPECT_FALSE(overlay->model().state().hovered);
    EXPECT_TRUE(log.empty());

    // Hovering a port reports it; dragging the one cable into output 3 from there over to output 4
    // moves it: cut, then connected from its source.
    const auto& points = overlay->model().portPoints();
    QTest::mouseMove(view->viewport(), at(points.at("out3.in")));
    test::settle();
    EXPECT_EQ(log, std::vector<std::string>{"hover out3.in"});
    log.clear();
    const GraphPoint drop = points.at("out4.in") + GraphPoint{6, -10};
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, at(points.at("out3.in")));
    QTest::mouseMove(view->viewport(), at(points.at("out3.in") + GraphPoint{0, -30}));
    QTest::mouseMove(view->viewport(), at(drop));
    EXPECT_EQ(overlay->model().state().dragFrom, "out3.in");
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, at(drop));
    // Released over a grip, the pointer hovers it.
    EXPECT_EQ(log, (std::vector<std::string>{"hover -", "cut src8.out→out3.in", "connect src8.out out4.in", "hover out4.in"}));
    EXPECT_FALSE(overlay->model().state().dragFrom);
}

INSTANTIATE_TEST_SUITE_P(Zoom, CableOverlayZoomTest, ::testing::Values(0.5, 1.0, 2.0));

TEST_F(CableOverlayTest, TravelUnderTenPointsStartsNoDragAndReachesNoCable) {
    show(1);
    const auto& points = overlay->model().portPoints();
    const QPoint start = at(points.at("out3.in"));
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, start);
    QTest::mouseMove(view->viewport(), start + QPoint(0, -9));
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, start + QPoint(0, -9));
    EXPECT_FALSE(overlay->model().state().dragFrom);
    EXPECT_TRUE(std::none_of(log.begin(), log.end(), [](const std::string& line) { return !line.starts_with("hover"); }));
}

// The LEDs animate only while a window shows, the patch has sound and a cable is active; the overview
// and a hidden layer stop them too.
TEST_F(CableOverlayTest, LightsRunOnlyWhileTheyCanBeSeenAndHaveSomethingToShow) {
    sound.setHasSound(true);
    show(1);
    EXPECT_TRUE(overlay->lightsRunning());

    sound.setHasSound(false);
    EXPECT_FALSE(overlay->lightsRunning());
    sound.setHasSound(true);
    EXPECT_TRUE(overlay->lightsRunning());

    auto inputs = fixture.inputs();
    for (auto& cable : inputs.cables) cable.active = false;
    overlay->setInputs(inputs);
    EXPECT_FALSE(overlay->lightsRunning());
    overlay->setInputs(fixture.inputs());
    EXPECT_TRUE(overlay->lightsRunning());

    view->hide();
    test::settle();
    EXPECT_FALSE(overlay->lightsRunning());
}

// While the host fades the layer (the pointer is over an add card) the pointer goes through it.
TEST_F(CableOverlayTest, APassiveLayerTakesNoPointer) {
    show(1);
    overlay->setPassive(true);
    const GraphPoint onCable = lonelyPointOn("src10.out→out4.in");
    QTest::mouseMove(view->viewport(), at(onCable));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at(onCable));
    QTest::mouseMove(view->viewport(), at(overlay->model().portPoints().at("out1.in")));
    EXPECT_TRUE(log.empty());
    overlay->setPassive(false);
    QTest::mouseMove(view->viewport(), at(onCable + GraphPoint{1, 0}));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at(onCable + GraphPoint{1, 0}));
    EXPECT_EQ(log, std::vector<std::string>{"cut src10.out→out4.in"});
}

TEST_F(CableOverlayTest, HidingTheLayerReportsThatNoPortIsHovered) {
    show(1);
    QTest::mouseMove(view->viewport(), at(overlay->model().portPoints().at("ch1.in")));
    test::settle();
    overlay->hide();
    EXPECT_EQ(log, (std::vector<std::string>{"hover ch1.in", "hover -"}));
    EXPECT_FALSE(overlay->model().state().hoveredPort);
}

// Pictures of the dense patch, for people to look at.

QImage shoot(QGraphicsView& view, const std::string& name) {
    const QImage image = test::saveScreenshot(view, name);
    EXPECT_FALSE(image.isNull());
    return image;
}

TEST_F(CableOverlayTest, ScreenshotVerticalFlow) {
    sound.setHasSound(true);
    show(0.5);
    test::advanceUI(fromSeconds(0.6));
    const QImage image = shoot(*view, "cables-vertical");
    EXPECT_GT(image.width(), 1000);
}

class CableOverlayHorizontalTest : public CableOverlayTest {
protected:
    CableOverlayHorizontalTest() : CableOverlayTest(GraphFlowDirection::right) {}
};

TEST_F(CableOverlayHorizontalTest, ScreenshotHorizontalFlow) {
    sound.setHasSound(true);
    show(0.5);
    test::advanceUI(fromSeconds(0.6));
    shoot(*view, "cables-horizontal");
}

TEST_F(CableOverlayTest, ScreenshotOverview) {
    show(0.5);
    auto inputs = fixture.inputs();
    inputs.overview = true;
    overlay->setInputs(inputs);
    test::settle();
    shoot(*view, "cables-overview");
}

// Hovering the music source: its paths in focus, the rest dimmed, while a new cable is dragged from
// the podcast player and snaps onto a cable.
TEST_F(CableOverlayTest, ScreenshotFocusAndDrag) {
    sound.setHasSound(true);
    show(0.75);
    auto inputs = fixture.inputs();
    inputs.focusedCableIDs = std::set<std::string>{"src3.out→out0.in", "src3.out→out1.in", "src3.out→pair1.in"};
    overlay->setInputs(inputs);
    const auto& points = overlay->model().portPoints();
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, at(points.at("ch2.in")));
    QTest::mouseMove(view->viewport(), at(points.at("ch2.in") + GraphPoint{-40, -40}));
    QTest::mouseMove(view->viewport(), at(lonelyPointOn("src10.out→out4.in") + GraphPoint{14, 0}));
    test::advanceUI(fromSeconds(0.36));
    EXPECT_TRUE(overlay->model().state().snapPoint);
    shoot(*view, "cables-focus-drag");
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, at(points.at("ch2.in") + GraphPoint{-40, -40}));
}

}  // namespace
}  // namespace fw
