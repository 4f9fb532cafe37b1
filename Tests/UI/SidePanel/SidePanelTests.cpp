// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <cstdlib>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include "App/Support/GraphStoreFixture.hpp"
#include "UI/Controls/ScrollWheelCatcher.hpp"
#include "Foundation/UserDefaults.hpp"
#include "UI/Graph/Pane/GraphFlowView.hpp"
#include "UI/GraphWindow/GraphPane.hpp"
#include "UI/GraphWindow/GraphWindowRules.hpp"
#include "UI/PatchView/PatchViewFeed.hpp"
#include "UI/SidePanel/CollapsibleInspectorSection.hpp"
#include "UI/SidePanel/GraphSidePanel.hpp"
#include "UI/SidePanel/GroupInspector.hpp"
#include "UI/SidePanel/SidePanelControls.hpp"
#include "UI/SidePanel/InspectorDial.hpp"
#include "UI/SidePanel/RouteInspector.hpp"
#include "UI/SidePanel/SourceInspector.hpp"
#include "UI/Support/UITest.hpp"

// The inspector in the graph pane against a patch on the simulated hardware: opened and closed through
// the pane, the route's and the link group's controls driven with the mouse and keys, each gesture
// one change of the store, heard at the speaker as it goes.

namespace fw {
namespace {

using namespace std::chrono_literals;

// Checks what a selection in the graph pane leads to. The fixture builds a patch with a route, a
// chain and a group of two sources, puts a pane over its store, and counts the store's notices in
// `told` and its mutation callbacks in `saves`. A test opens a panel with open(), reaches the
// controls through content(), drives them, then compares the store, the counters and the panel's
// texts. test::settle() lets pending work run, while animations are moved along by
// test::advanceUI() and sound by VirtualTime::advance(). The folding section's test at the end
// needs no store.
const UUID kPatch = *UUID::fromString("6F1C2A7E-0000-4000-8000-000000000620");
// The uid of the patch's own device is "FW-" followed by kPatch, so the two constants have to
// change together. The patch lists it as a sink, and lane 0 shows the gain of its pair 0.
const std::string kOwn = "FW-6F1C2A7E-0000-4000-8000-000000000620";
const UUID kRoute = *UUID::fromString("6F1C2A7E-0000-4000-8000-000000000621");
const UUID kGroup = *UUID::fromString("6F1C2A7E-0000-4000-8000-000000000622");
const UUID kChain = *UUID::fromString("6F1C2A7E-0000-4000-8000-000000000623");

// Holds the store, a shown pane and the two counters. Each test gets a fresh instance, so gains
// start at 1 and nothing is selected.
class InspectorPanelTest : public test::GraphStoreTest {
protected:
    // The devices come first, because the patch refers to them by uid. The counters are hooked up
    // before the pane exists, so an edit made by merely showing the pane would be counted too.
    InspectorPanelTest() {
        addDevice(inputDevice("mic"));
        addDevice(inputDevice("guitar"));
        addDevice(inputDevice("keys"));
        addDevice(outputDevice("spk"));
        hardware.setInputSignal("mic", SimulatedSignal::sine(1000, 0.5f));
        RouteConfig route;
        route.id = kRoute;
        route.fromSource = "mic";
        route.toUID = "spk";
        // Only "mic" stays outside the group; the tests of the add menu depend on that. "guitar"
        // and "keys" are members in this order.
        store = makeStore(PatchConfig{
            .id = kPatch,
            .name = "P",
            .sources = {device("mic"), device("guitar"), device("keys")},
            .sinks = {device("spk"), PatchEndpoint{.uid = kOwn}},
            .chains = {PatchConfig::Chain{.id = kChain, .name = "Kette"}},
            .routes = {route},
            .routesMigrated = true,
            .laneRoutesMigrated = true,
            .linkGroups = {LinkGroup{.id = kGroup, .name = "Band", .kind = LinkGroup::Kind::source,
                                     .memberUIDs = {"guitar", "keys"}}}});
        showDevices(*store);
        store->setOnMutation([this] { ++saves; });
        changes = store->changed.connect([this](const PatchChange&) { ++told; });
        pane = std::make_unique<GraphPane>(*store);
        pane->resize(1200, 800);
        pane->show();
        test::settle();
    }
    // The pane works on a reference to the store, so it is taken down before the fixture's other
    // members.
    ~InspectorPanelTest() override { pane.reset(); }

    // Returns the panel shown once pending work has run. Selecting the element already shown
    // closes its panel, so a second call with the same selection returns null. A panel from an
    // earlier call must not be used after another element has been opened.
    GraphInspectorPanel* open(const ElementRef& selection) {
        pane->selectInspector(selection);
        test::settle();
        return pane->inspectorPanel();
    }

    // Needs an open panel whose content really is a `Content`: the cast's result is dereferenced
    // unchecked. The reference is good only as long as that panel stays open.
    template <typename Content>
    Content& content() {
        return *dynamic_cast<Content*>(pane->inspectorPanel()->content());
    }

    // Sends the event straight to the widget, past the window system. `buttons` is what is held
    // after the event, so a release passes none; a move was caused by no button, hence NoButton as
    // its `button`.
    static void pointer(QWidget& widget, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, widget.mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&widget, &event);
    }
    /// Presses the knob's centre and moves by `steps` to `to` (relative), without letting go.
    static void dragKnob(InspectorDial& dial, QPointF to, int steps = 7) {
        // The moves are spread evenly: `to` = (0, 70) in 7 steps gives offsets of 10, 20 and so on
        // up to 70 below the centre. Downwards lowers the value.
        const QPointF centre = dial.knobRect().center();
        pointer(dial, QEvent::MouseButtonPress, centre, Qt::LeftButton);
        for (int i = 1; i <= steps; ++i) pointer(dial, QEvent::MouseMove, centre + to * i / steps, Qt::LeftButton);
    }
    // Lets go at the knob's centre, wherever the drag ended. The tests therefore expect the value
    // of the last move to be kept: after a drag 70 down the stored gain is 0, although the release
    // lies back at the start.
    static void release(InspectorDial& dial) {
        pointer(dial, QEvent::MouseButtonRelease, dial.knobRect().center(), Qt::NoButton);
    }

    // Reads the stored gain of the patch's single route, not the one being played; during a drag
    // the two differ. The route must still exist.
    float routeGain() const { return store->routes()[0].gain; }

    std::unique_ptr<GraphStore> store;
    std::unique_ptr<GraphPane> pane;
    int saves = 0;
    int told = 0;
    Subscription changes;
};

// The panel, its body and its sections read the patch once per change that names what they show: one
// refresh for a change made elsewhere or with the panel's own switch, none for a change it does not show.
TEST_F(InspectorPanelTest, ThePanelRefreshesOncePerChangeItShows) {
    // One change and the number of refreshes it may cause in a panel showing `selection`.
    struct Case {
        const char* what;
        ElementRef selection;
        std::function<void(GraphInspectorPanel&)> change;
        int refreshes;
    };
    // The switch case goes through the panel's own control. It would show 2 if the panel refreshed
    // once for its own click and again for the store's notice of it.
    const Case cases[] = {
        {"the source's gain elsewhere", ElementRef::source("mic"), [&](auto&) { store->setSourceGain("mic", 0.5f); }, 1},
        {"the source's switch", ElementRef::source("mic"),
         [&](auto& panel) {
             QTest::mouseClick(dynamic_cast<SourceInspector*>(panel.content())->activeSwitch(), Qt::LeftButton);
         },
         1},
        {"another source's gain", ElementRef::source("mic"), [&](auto&) { store->setSourceGain("keys", 0.5f); }, 0},
        {"the route's gain elsewhere", ElementRef::route(kRoute), [&](auto&) { store->setRouteGain(kRoute, 0.5f); }, 1},
        {"the group's gain elsewhere", ElementRef::group(kGroup), [&](auto&) { store->setLinkGroupGain(kGroup, 0.5f); }, 1},
        {"the lane's gain elsewhere", ElementRef::lane(0), [&](auto&) { store->setPairGain(kOwn, 0, 0.5f); }, 1},
    };
    for (const Case& c : cases) {
        GraphInspectorPanel* panel = open(c.selection);
        ASSERT_TRUE(panel) << c.what;
        // Taken after opening, so the refreshes that filled the new panel do not count.
        const int before = panel->refreshCount();
        c.change(*panel);
        test::settle();
        EXPECT_EQ(panel->refreshCount() - before, c.refreshes) << c.what;
        // Selects the same element again to close the panel. Several cases in a row show "mic";
        // without this, the next open() would toggle the panel shut and return null.
        pane->selectInspector(c.selection);
        test::settle();
    }
}

// Follows one pane through its ways of opening, replacing and closing the panel, and checks that
// the scroll block's rectangle appears and vanishes with it.
TEST_F(InspectorPanelTest, ThePaneOpensPlacesAndClosesThePanel) {
    GraphInspectorPanel* panel = open(ElementRef::route(kRoute));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->title(), "mic → spk");
    EXPECT_EQ(panel->subtitle(), "ROUTE · L+R · 100 %");
    EXPECT_EQ(panel->width(), 440);
    // QRect::topRight() is the last column inside the rectangle, hence the extra 1: 1200 - 24 - 1
    // = 1175.
    EXPECT_EQ(panel->geometry().topRight(), QPoint(1200 - 24 - 1, 24)) << "24 in from the top and trailing edges";
    // The block's rectangle is in window coordinates, so the panel's corner is mapped to the
    // window before comparing.
    EXPECT_EQ(InspectorScrollBlock::rect(), QRectF(panel->mapTo(pane->window(), QPoint()), QSizeF(panel->size())));
    EXPECT_TRUE(InspectorScrollBlock::covers(*pane->window(), panel->mapTo(pane->window(), QPointF(10, 10))));
    EXPECT_GE(panel->body()->height(), 120);
    // The height is made up of 88 for what stands above the body, plus the body itself.
    EXPECT_EQ(panel->height(), 88 + panel->body()->height());
    EXPECT_EQ(told, 0) << "opening edits nothing";

    // Another selection gets a fresh panel; the same one again closes it.
    QPointer<GraphInspectorPanel> routePanel(panel);
    // The QPointer turns null once the old panel is destroyed, which shows that it was replaced
    // and not refilled. The raw `panel` has to be assigned anew for the same reason.
    panel = open(ElementRef::group(kGroup));
    EXPECT_FALSE(routePanel);
    EXPECT_EQ(panel->width(), 480);
    EXPECT_EQ(open(ElementRef::group(kGroup)), nullptr);
    EXPECT_TRUE(InspectorScrollBlock::rect().isNull());

    // The close button and Escape.
    panel = open(ElementRef::route(kRoute));
    std::optional<ElementRef> closed;
    // The callback is handed the element that was shown, so it can still tell which one it was
    // when the pane's own selection is already empty.
    pane->onInspectorClosed = [&](const ElementRef& shown) { closed = shown; };
    QTest::mouseClick(panel->closeButton(), Qt::LeftButton);
    test::settle();
    EXPECT_EQ(pane->inspectorPanel(), nullptr);
    EXPECT_FALSE(pane->inspector().selection);
    EXPECT_EQ(closed, ElementRef::route(kRoute));
    panel = open(ElementRef::group(kGroup));
    // The key goes to the panel itself. With a rename field open, Escape sent to that field ends
    // the rename instead and leaves the panel standing.
    panel->setFocus();
    QTest::keyClick(panel, Qt::Key_Escape);
    test::settle();
    EXPECT_EQ(pane->inspectorPanel(), nullptr);
}

// The panel comes in from the trailing edge and fades in, and goes the same way, on the program's clock:
// nothing waits for it. The panel stands in its place and takes clicks from the start; only its picture
// moves, and a closed panel is gone at once while its picture leaves.
TEST_F(InspectorPanelTest, ThePanelMovesInAndOutWithAFadeWithoutHoldingAnythingUp) {
    // The trailing 440 points where the route's panel stands. A height of 200 stays within the
    // least panel height, 88 + 120 = 208. The group's panel is 480 wide, so its leading 40 points
    // fall outside the picture.
    const QRect place(1200 - 24 - 440, 24, 440, 200);
    const auto picture = [&] { return pane->grab().toImage().copy(place).convertToFormat(QImage::Format_ARGB32); };
    // The same picture, but for the rounding of the outline's soft edge.
    const auto alike = [](const QImage& a, const QImage& b) {
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                // Up to 4 levels of difference per colour channel pass; one pixel beyond that
                // makes the pictures unlike.
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                if (std::abs(qRed(p) - qRed(q)) > 4 || std::abs(qGreen(p) - qGreen(q)) > 4 ||
                    std::abs(qBlue(p) - qBlue(q)) > 4)
                    return false;
            }
        return true;
    };
    // The pane without a panel, kept as the reference for "not yet in" and "gone".
    const QImage empty = picture();

    GraphInspectorPanel* panel = open(ElementRef::route(kRoute));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->geometry().topLeft(), place.topLeft()) << "in its place from the start";
    // open() only settles and does not move the animation clock on, so the panel already exists
    // while nothing of it can be seen.
    EXPECT_TRUE(alike(picture(), empty)) << "unseen at first";
    // Two steps of 90 ms make up the 180 ms of the whole way in; the first stops in the middle.
    test::advanceUI(90ms);
    const QImage halfway = picture();
    EXPECT_FALSE(alike(halfway, empty));
    test::advanceUI(90ms);
    const QImage shown = picture();
    EXPECT_FALSE(alike(shown, halfway));
    EXPECT_EQ(panel->graphicsEffect(), nullptr) << "in place it paints as any widget";

    // Closed: the panel goes at once, its picture within the same time.
    QTest::mouseClick(panel->closeButton(), Qt::LeftButton);
    test::settle();
    EXPECT_EQ(pane->inspectorPanel(), nullptr);
    EXPECT_TRUE(InspectorScrollBlock::rect().isNull());
    // No animation time has passed since the click, so the picture has to equal the last one shown
    // although the panel object is already gone.
    EXPECT_TRUE(alike(picture(), shown)) << "the picture leaves from where it stood";
    test::advanceUI(180ms);
    EXPECT_TRUE(alike(picture(), empty));

    // A click during the coming in is taken, and the panel leaves from part of the way.
    panel = open(ElementRef::group(kGroup));
    // Stops a third of the way in, 60 of 180 ms. Leaving from there takes the same 60 ms, not the
    // full 180.
    test::advanceUI(60ms);
    QTest::mouseClick(panel->closeButton(), Qt::LeftButton);
    test::settle();
    EXPECT_EQ(pane->inspectorPanel(), nullptr);
    test::advanceUI(60ms);
    EXPECT_TRUE(alike(picture(), empty)) << "out in the time it took to come";
}

// Shrinks the pane below the panel's natural height to check the height limit, the scrolling and
// the place of the scroll bar.
TEST_F(InspectorPanelTest, TheBodyGrowsWithItsContentAndScrollsBeyondTheSpaceLeft) {
    GraphInspectorPanel* panel = open(ElementRef::group(kGroup));
    const int tall = panel->height();
    EXPECT_GT(panel->body()->height(), 120);
    // Below the 24 at the top only 306 of the 330 are left, less than the floor of 320, so the
    // floor decides the height.
    pane->resize(1200, 330);
    test::settle();
    EXPECT_EQ(panel->height(), 320) << "at least 320 high: 88 + the body";
    EXPECT_LT(panel->height(), tall);
    QScrollBar& bar = *panel->body()->verticalScrollBar();
    EXPECT_TRUE(bar.maximum() > 0) << "the rest scrolls";

    // The bar's track, slim, stays inside the panel's rounded outline, its lower corner too.
    ASSERT_TRUE(bar.isVisibleTo(panel));
    QStyleOptionSlider option;
    // initFrom() copies the general widget state but not the range or the value. They are filled
    // in by hand, because QScrollBar's own initStyleOption() is protected.
    option.initFrom(&bar);
    option.orientation = Qt::Vertical;
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    option.pageStep = bar.pageStep();
    option.sliderPosition = option.sliderValue = bar.value();
    // The groove comes from the style in the bar's own coordinates; it is mapped to the panel
    // below so it can be compared with the outline.
    const QRect groove = bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, &bar);
    EXPECT_GT(groove.width(), 0);
    EXPECT_LE(groove.width(), 8);
    const QRectF track(bar.mapTo(panel, groove.topLeft()), QSizeF(groove.size()));
    QPainterPath outline;
    const double inset = 1.5;  // the outline's stroke
    // The radius shrinks by the same 1.5 as the sides, which keeps the inner outline parallel to
    // the outer one around the corners.
    outline.addRoundedRect(QRectF(panel->rect()).adjusted(inset, inset, -inset, -inset),
                           GraphInspectorPanel::cornerRadius - inset, GraphInspectorPanel::cornerRadius - inset);
    // The rounded rectangle is convex, so with all four corners inside it the whole track is
    // inside.
    for (const QPointF corner : {track.topLeft(), track.topRight(), track.bottomLeft(), track.bottomRight()})
        EXPECT_TRUE(outline.contains(corner)) << corner.x() << ", " << corner.y() << " in " << panel->width() << "×"
                                              << panel->height();
}

// A drag on the route dial is heard as it goes and told, stored and saved once when it ends.
TEST_F(InspectorPanelTest, ADialDragIsHeardAtOnceAndStoredOncePerGesture) {
    start(*store);
    ASSERT_TRUE(store->isRunning());
    // Gives the sound time to reach the speaker, so the level measured next is the steady one.
    VirtualTime::advance(200ms);
    EXPECT_NEAR(level("spk", 0), kSineRMS, 2e-3f);
    open(ElementRef::route(kRoute));
    auto& dial = *content<RouteInspector>().gainDial();
    // Counters and recorded sounds are cleared after opening, so that what follows belongs to the
    // drag alone.
    told = saves = 0;
    sounds.played.clear();

    dragKnob(dial, {0, 70});  // down: from 1 to 0
    EXPECT_EQ(dial.valueText(), "0%");
    VirtualTime::advance(300ms);
    EXPECT_LT(level("spk", 0), 1e-4f) << "heard during the drag";
    // During the drag the playing gain runs ahead of the patch: the speaker is silent while the
    // store still says 1 and has told nobody.
    EXPECT_EQ(routeGain(), 1.0f) << "not stored yet";
    EXPECT_EQ(told, 0);
    EXPECT_EQ(saves, 0);
    EXPECT_FALSE(sounds.played.empty()) << "the volume tick as it turns";

    release(dial);
    // The store has the value on release; the panel's subtitle is read after pending work has run.
    test::settle();
    EXPECT_EQ(routeGain(), 0.0f);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(pane->inspectorPanel()->subtitle(), "ROUTE · L+R · 0 %");

    // A second drag starts where the first one left; 70 points up cross half the range.
    dragKnob(dial, {0, -70});
    release(dial);
    EXPECT_FLOAT_EQ(routeGain(), 1.0f);
    EXPECT_EQ(told, 2);
    VirtualTime::advance(300ms);
    EXPECT_NEAR(level("spk", 0), kSineRMS, 2e-3f);

    // A drag that comes back to where it began stores nothing and plays the stored gain again.
    dragKnob(dial, {0, 50});
    dragKnob(dial, {0, 0}, 1);
    release(dial);
    EXPECT_EQ(told, 2);
    VirtualTime::advance(300ms);
    EXPECT_NEAR(level("spk", 0), kSineRMS, 2e-3f);
}

// Neither gesture has a release to wait for in the test: each is stored as soon as it is handled,
// so the store is read without settling.
TEST_F(InspectorPanelTest, TheWheelAndADoubleClickSetTheRouteGainEachAsOneChange) {
    open(ElementRef::route(kRoute));
    auto& dial = *content<RouteInspector>().gainDial();
    told = 0;
    const QPointF centre = dial.knobRect().center();
    // A wheel notch is 120 units in Qt, so this is ten notches down in a single event. At 0.012
    // each the gain goes from 1 to 0.88, told as one change.
    QWheelEvent wheel(centre, dial.mapToGlobal(centre), QPoint(), QPoint(0, -10 * 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&dial, &wheel);
    EXPECT_NEAR(routeGain(), 1.0f - 10 * 0.012f, 1e-6);
    EXPECT_EQ(told, 1);

    // A double click puts the gain back to 1, again with one notice.
    test::doubleClick(dial, centre.toPoint());
    EXPECT_EQ(routeGain(), 1.0f);
    EXPECT_EQ(told, 2);
}

// Assistive technology hears the dial's value as its value; the knob grows under the pointer over
// 0.12 s; the channel picker's caption sits 7 above it.
TEST_F(InspectorPanelTest, TheRouteDialTellsItsValueGrowsUnderThePointerAndTheCaptionSitsOnItsPicker) {
    open(ElementRef::route(kRoute));
    auto& route = content<RouteInspector>();
    InspectorDial& dial = *route.gainDial();
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&dial);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Dial);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Route-Gain"));
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("100%"));
    EXPECT_TRUE(accessible->text(QAccessible::Description).isEmpty());
    // The spoken value is the position on the dial, not the gain: the cube root of 0.125 is 0.5,
    // hence 50%. The same interface object has to follow a change made in the store.
    store->setRouteGain(kRoute, 0.125f);
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("50%"));

    EXPECT_EQ(dial.knobScale(), 1.0);
    // A move with no button held is a hover. It must enlarge the knob without starting a drag.
    pointer(dial, QEvent::MouseMove, dial.knobRect().center(), Qt::NoButton);
    test::settle();  // animations start on the next turn
    // 60 of the 120 ms leave the scale between its ends. The next 80 ms carry it past the end,
    // where it has to stop at exactly 1.02.
    test::advanceUI(60ms);
    EXPECT_GT(dial.knobScale(), 1.0);
    EXPECT_LT(dial.knobScale(), 1.02);
    test::advanceUI(80ms);
    EXPECT_DOUBLE_EQ(dial.knobScale(), 1.02);

    QLabel* caption = nullptr;
    // The caption has no accessor, so it is found by its text; changing that wording breaks the
    // search.
    for (QLabel* label : route.findChildren<QLabel*>())
        if (label->text() == QStringLiteral("QUELLKANÄLE")) caption = label;
    ASSERT_NE(caption, nullptr);
    // A y equal to the caption's height is the first row below it, so the difference counts the
    // empty rows between caption and picker.
    const int captionBottom = caption->mapTo(&route, QPoint(0, caption->height())).y();
    EXPECT_EQ(route.channels()->mapTo(&route, QPoint()).y() - captionBottom, 7);
}

// Works through the route's remaining controls and ends by removing the route, which closes the
// panel.
TEST_F(InspectorPanelTest, TheRouteChannelsMuteAndDisconnect) {
    open(ElementRef::route(kRoute));
    auto& route = content<RouteInspector>();
    EXPECT_EQ(route.sourceName()->text(), QStringLiteral("mic"));
    EXPECT_EQ(route.targetName()->text(), QStringLiteral("spk"));

    // The picker sets the channel on the source's side; the target's stays at "both".
    route.channels()->choose("left");
    EXPECT_EQ(store->routes()[0].fromChannel, "left");
    EXPECT_EQ(store->routes()[0].toChannel, "both");
    saves = 0;
    route.channels()->choose("left");
    EXPECT_EQ(saves, 1) << "the shown mode again still asks the store";

    route.muteSwitch()->click();
    EXPECT_TRUE(store->routes()[0].muted);
    // Changes made elsewhere show at once.
    store->setRouteMuted(kRoute, false);
    // Only the source channel is given, and the empty optionals bring no new value for the rest.
    // The controls are read next without settling, so they must follow the store's notice
    // directly.
    store->updateRoute(kRoute, "right", std::nullopt, std::nullopt, std::nullopt);
    EXPECT_FALSE(route.muteSwitch()->isChecked());
    EXPECT_EQ(route.channels()->shown(), "right");
    EXPECT_EQ(pane->inspectorPanel()->subtitle(), "ROUTE · RIGHT · 100 %");

    // Removing the route closes the panel, so `route` and its controls must not be touched after
    // the settle.
    route.disconnectButton()->click();
    test::settle();
    EXPECT_TRUE(store->routes().empty());
    EXPECT_EQ(pane->inspectorPanel(), nullptr);
}

// An open panel must not outlive its element. The removal goes straight to the store, past the
// panel's own buttons, and the pane has to drop both panel and selection.
TEST_F(InspectorPanelTest, ThePanelClosesWhenItsElementIsRemovedElsewhere) {
    open(ElementRef::route(kRoute));
    store->removeRoute(kRoute);
    test::settle();
    EXPECT_EQ(pane->inspectorPanel(), nullptr);
    EXPECT_FALSE(pane->inspector().selection);

    open(ElementRef::group(kGroup));
    store->removeLinkGroup(kGroup);
    test::settle();
    EXPECT_EQ(pane->inspectorPanel(), nullptr);
}

// Two ways lead to a new name, the field in the body and the one in the header. Both trim the
// spaces around it before it is stored.
TEST_F(InspectorPanelTest, TheGroupIsRenamedOnReturnAndItsHeaderFollows) {
    GraphInspectorPanel* panel = open(ElementRef::group(kGroup));
    auto& group = content<GroupInspector>();
    QLineEdit& name = *group.nameField();
    EXPECT_EQ(name.text(), QStringLiteral("Band"));
    name.setText(QStringLiteral("  Chor  "));
    EXPECT_EQ(store->linkGroups()[0].name, "Band") << "typing renames nothing";
    QTest::keyClick(&name, Qt::Key_Return);
    EXPECT_EQ(store->linkGroups()[0].name, "Chor");
    EXPECT_EQ(name.text(), QStringLiteral("  Chor  ")) << "the field keeps what was typed";
    EXPECT_EQ(panel->title(), "Chor");

    // Nothing is left of a blank name after trimming, so the old name stays and no notice is sent.
    name.setText(QStringLiteral("   "));
    told = 0;
    QTest::keyClick(&name, Qt::Key_Return);
    EXPECT_EQ(store->linkGroups()[0].name, "Chor");
    EXPECT_EQ(told, 0);

    // The header renames too: Return commits once, Escape drops the draft.
    panel->beginRename();
    ASSERT_TRUE(panel->isRenaming());
    EXPECT_EQ(panel->renameField()->text(), QStringLiteral("Chor"));
    panel->renameField()->setText(QStringLiteral("Bläser"));
    // Escape goes to the field and ends only the rename: the panel is still there and is used
    // again right after.
    QTest::keyClick(panel->renameField(), Qt::Key_Escape);
    EXPECT_FALSE(panel->isRenaming());
    EXPECT_EQ(store->linkGroups()[0].name, "Chor");
    panel->beginRename();
    panel->renameField()->setText(QStringLiteral(" Bläser "));
    QTest::keyClick(panel->renameField(), Qt::Key_Return);
    test::settle();
    EXPECT_EQ(store->linkGroups()[0].name, "Bläser");
    EXPECT_FALSE(panel->isRenaming());
}

// Runs through the group's controls in turn, each step building on the members the one before has
// left.
TEST_F(InspectorPanelTest, TheGroupsMembersVolumeAndMuteAndItsDissolving) {
    GraphInspectorPanel* panel = open(ElementRef::group(kGroup));
    auto& group = content<GroupInspector>();
    EXPECT_EQ(group.membersHeading()->text(), QStringLiteral("MITGLIEDER · 2"));
    EXPECT_EQ(panel->subtitle(), "GRUPPE · 2 QUELLEN");
    ASSERT_TRUE(group.addMenu()->isVisibleTo(panel));
    // The menu offers sources that are in no group: of the three, "guitar" and "keys" are taken,
    // which leaves "mic".
    ASSERT_EQ(group.addMenu()->menu()->actions().size(), 1);
    EXPECT_EQ(group.addMenu()->menu()->actions()[0]->text(), QStringLiteral("mic"));

    // A new member goes to the end of the list; the order is compared as well as the contents.
    group.addMenu()->menu()->actions()[0]->trigger();
    EXPECT_EQ(store->linkGroups()[0].memberUIDs, (std::vector<std::string>{"guitar", "keys", "mic"}));
    EXPECT_EQ(group.membersHeading()->text(), QStringLiteral("MITGLIEDER · 3"));
    EXPECT_FALSE(group.addMenu()->isVisibleTo(panel)) << "every source is in a group";

    // The buttons stand in the order of the members, so the first one removes "guitar".
    group.removeButtons()[0]->click();
    EXPECT_EQ(store->linkGroups()[0].memberUIDs, (std::vector<std::string>{"keys", "mic"}));
    // The store has changed by now, but the rows are counted only after pending work has run.
    test::settle();
    EXPECT_EQ(group.removeButtons().size(), 2u);

    group.muteSwitch()->click();
    EXPECT_TRUE(store->linkGroups()[0].muted);
    store->setLinkGroupMuted(kGroup, false);
    EXPECT_FALSE(group.muteSwitch()->isChecked());

    told = 0;
    // 35 points are half of the 70 that make up 1.0, so the gain falls from 1 to 0.5. The drag
    // moves the gain itself; the cube root enters only in the text.
    dragKnob(*group.volumeDial(), {0, 35});
    release(*group.volumeDial());
    EXPECT_FLOAT_EQ(store->linkGroups()[0].gain, 0.5f);
    EXPECT_EQ(told, 1);

    group.dissolveButton()->click();
    test::settle();
    EXPECT_TRUE(store->linkGroups().empty());
    EXPECT_EQ(pane->inspectorPanel(), nullptr);
}

// Compares a route, whose title ignores the double click, with a chain, whose title opens the
// field. The tooltip is there just where renaming is possible.
TEST_F(InspectorPanelTest, OnlyChainsLanesAndGroupsAreRenamedInTheHeader) {
    GraphInspectorPanel* panel = open(ElementRef::route(kRoute));
    test::doubleClick(*panel->titleView(), QPoint(5, 5));
    EXPECT_FALSE(panel->isRenaming());
    EXPECT_TRUE(panel->titleView()->toolTip().isEmpty());

    panel = open(ElementRef::chain(kChain));
    EXPECT_FALSE(panel->titleView()->toolTip().isEmpty());
    test::doubleClick(*panel->titleView(), QPoint(5, 5));
    ASSERT_TRUE(panel->isRenaming());
    panel->renameField()->setText(QStringLiteral("  Neu  "));
    QTest::keyClick(panel->renameField(), Qt::Key_Return);
    test::settle();
    EXPECT_EQ(store->chains()[0].name, "Neu");
    EXPECT_EQ(panel->title(), "Neu");
}

// Pictures of the route's and the link group's inspector over the flow graph, in both directions and at
// both densities, for people to look at.
TEST_F(InspectorPanelTest, ScreenshotsOfTheRouteAndGroupInspectors) {
    for (const bool horizontal : {false, true})
        for (const std::string density : {"full", "minimal"}) {
            // The two settings are written before the pane is built, so that it comes up in the
            // wanted direction and density.
            UserDefaults::standard().set(GraphWindow::viewModeKey, horizontal ? "horizontal" : "vertical");
            UserDefaults::standard().set(GraphWindow::densityKey, density);
            pane = std::make_unique<GraphPane>(*store, [](PatchViewFeed& s, GraphWindow::GraphContent content, QWidget* parent) {
                GraphPane* host = nullptr;
                // The factory receives only a parent widget, so the pane is found by climbing the
                // parents. The services keep that bare pointer; the view is created below the pane
                // and goes with it.
                for (QWidget* w = parent; w && !host; w = w->parentWidget()) host = dynamic_cast<GraphPane*>(w);
                GraphFlowView::Services services;
                services.selectInspector = [host](const ElementRef& selection) { host->selectInspector(selection); };
                services.inspected = [host] { return host->inspector().selection; };
                return new GraphFlowView(s, content == GraphWindow::GraphContent::horizontalFlow, std::move(services), parent);
            });
            pane->resize(1400, 860);
            pane->show();
            test::settle();
            const std::string name = std::string(horizontal ? "horizontal" : "vertical") + "-" + density;
            ASSERT_NE(open(ElementRef::route(kRoute)), nullptr);
            // 200 ms are more than the 180 the panel needs to come in, so the picture shows it at
            // rest.
            test::advanceUI(200ms);  // in its place
            test::saveScreenshot(*pane, "inspector-route-" + name);
            ASSERT_NE(open(ElementRef::group(kGroup)), nullptr);
            test::advanceUI(200ms);
            test::saveScreenshot(*pane, "inspector-group-" + name);
        }
    // Settings outlast the fixture, so they are removed to let later tests start from the
    // defaults.
    UserDefaults::standard().remove(GraphWindow::viewModeKey);
    UserDefaults::standard().remove(GraphWindow::densityKey);
}

// The factory counts its calls, which shows when the section builds its content: at the first
// unfolding, not on construction.
TEST(CollapsibleInspectorSectionTest, StartsFoldedAndMakesItsContentOnlyWhileUnfolded) {
    int made = 0;
    CollapsibleInspectorSection section("EINGEHENDE ROUTEN · 2", [&](QWidget* parent) {
        ++made;
        return new QWidget(parent);
    });
    EXPECT_FALSE(section.isExpanded());
    EXPECT_EQ(made, 0);
    EXPECT_EQ(section.header()->toolTip(), QStringLiteral("Liste ausklappen"));
    section.header()->click();
    EXPECT_TRUE(section.isExpanded());
    EXPECT_EQ(made, 1);
    EXPECT_EQ(section.header()->toolTip(), QStringLiteral("Liste einklappen"));
    // The fold opens over 0.18 s.
    test::settle();
    // Halfway through the 180 ms. The wide bounds of 0.2 and 0.8 leave room for an eased curve.
    test::advanceUI(90ms);
    EXPECT_GT(section.openness(), 0.2);
    EXPECT_LT(section.openness(), 0.8);
    // 90 + 100 = 190 ms is past the end, so the value has to be exactly 1.
    test::advanceUI(100ms);
    EXPECT_EQ(section.openness(), 1.0);
    section.header()->click();
    EXPECT_FALSE(section.isExpanded());
    // Folding drops the content at once, while the openness still takes its time to run back to 0.
    EXPECT_EQ(section.content(), nullptr);
    test::settle();
    test::advanceUI(200ms);
    EXPECT_EQ(section.openness(), 0.0);
    EXPECT_EQ(made, 1);
}

}  // namespace
}  // namespace fw
