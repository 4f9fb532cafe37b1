// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <cmath>

#include <QFontMetricsF>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "App/PatchModel/HardwareDSPStatusModel.hpp"
#include "Foundation/StoredName.hpp"
#include "UI/Controls/CardCloseButton.hpp"
#include "UI/Controls/GraphCardStatusModule.hpp"
#include "UI/Controls/GraphSettingsButton.hpp"
#include "UI/Controls/HardwareDSPCardBadge.hpp"
#include "UI/Controls/MarqueeText.hpp"
#include "UI/Controls/PlayThruButton.hpp"
#include "UI/Controls/PowerButton.hpp"
#include "UI/Controls/ScrollWheelCatcher.hpp"
#include "UI/Controls/SlimScrollBar.hpp"
#include "UI/Support/UITest.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

// A catcher over a control inside a scroll view, as the cards lie in the graph pane.
class ScrollWheelCatcherTest : public test::UITest {
protected:
    ScrollWheelCatcherTest() {
        auto* content = new QWidget;
        // Far taller than the 300-point view, so a wheel that goes past the catcher has something
        // to scroll.
        content->setFixedSize(300, 2000);
        control = new QWidget(content);
        // The size sets the bounds for the wheels below: in the control's own coordinates x runs
        // from 0 to below 100 and y from 0 to below 40.
        control->setGeometry(20, 20, 100, 40);
        catcher = new ScrollWheelCatcher(*control, [this](double amount, QPointF point) { caught.emplace_back(amount, point); });
        view.setWidget(content);
        view.resize(320, 300);
        view.show();
        // The counter filters the control itself, so the count rises when a wheel gets that far
        // and stays put when the catcher took it first.
        control->installEventFilter(&counter);
        test::settle();
    }
    // The inspector's rectangle is set through a static call and would outlive the fixture.
    // Clearing it here also covers a test that an ASSERT ends early, so the next one starts
    // without a block.
    ~ScrollWheelCatcherTest() override { InspectorScrollBlock::setRect(nullptr, {}); }

    // A wheel over `at` in the control's coordinates; true when it went on to the control (and from
    // there to the scroll view), false when the catcher swallowed it.
    bool wheel(QPointF at, QPoint angle, QPoint pixels = {}) {
        QWheelEvent event(at, control->mapToGlobal(at), pixels, angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // Qt events start out accepted. Ignoring this one first means that any acceptance comes
        // from a handler.
        event.ignore();
        // The count decides, not the event's accepted flag, because a scroll bar that moves
        // accepts the wheel too.
        const int before = reached;
        QApplication::sendEvent(control, &event);
        return reached != before;
    }

    // Counts the wheel events that reach the control.
    class Counter final : public QObject {
    public:
        explicit Counter(int& count) : count_(count) {}
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Wheel) ++count_;
            // False lets the event carry on to the control, so counting does not change the
            // delivery.
            return false;
        }
    private:
        int& count_;
    };
    // Declared before the counter, which binds a reference to it; members are initialised in this
    // order.
    int reached = 0;
    Counter counter{reached};

    QScrollArea view;
    // A child of the content widget, which the view owns from setWidget on, so it goes when the
    // view goes.
    QWidget* control;
    ScrollWheelCatcher* catcher;
    std::vector<std::pair<double, QPointF>> caught;
};

TEST_F(ScrollWheelCatcherTest, AScrollOverTheControlIsTakenAndGoesNoFurther) {
    // Qt gives 120 angle units for one notch. The point comes out with its y flipped in the
    // 40-point high control: 40 − 10 = 30.
    EXPECT_FALSE(wheel({30, 10}, {0, -120}));
    // The lines below index into the list, so an empty one has to end the test here.
    ASSERT_EQ(caught.size(), 1u);
    EXPECT_EQ(caught[0].first, -1) << "one notch, one unit";
    EXPECT_EQ(caught[0].second, QPointF(30, 30)) << "y from the bottom edge";

    // Pixel deltas are passed on unscaled, and the axis with the larger magnitude gives the amount
    // with its sign: 40 against −40 is a tie and yields the vertical −40, while −50 against 20
    // yields −50.
    wheel({30, 10}, {}, {40, -40});
    EXPECT_EQ(caught[1].first, -40) << "a tie reports the vertical amount";
    wheel({30, 10}, {}, {-50, 20});
    EXPECT_EQ(caught[2].first, -50) << "the larger amount";
}

TEST_F(ScrollWheelCatcherTest, TheViewScrollsOutsideTheBoundsOverTheInspectorOrWhenTheHostDeclines) {
    // The bounds are half open: x = 100 is already outside a control 100 wide, and y = 40 is
    // outside its height of 40.
    EXPECT_TRUE(wheel({100, 10}, {0, -120})) << "the right edge lies outside";
    EXPECT_TRUE(wheel({30, 40}, {0, -120})) << "so does the bottom edge";

    // The rectangle has the size of the whole view, so the control lies inside it and the same
    // wheel as before now passes through.
    InspectorScrollBlock::setRect(&view, QRectF(QPointF(0, 0), QSizeF(320, 300)));
    EXPECT_TRUE(wheel({30, 10}, {0, -120})) << "over the inspector its own scrolling wins";
    QWidget otherWindow;
    // The same rectangle, registered for another window: the window has to match as well as the
    // position.
    InspectorScrollBlock::setRect(&otherWindow, QRectF(QPointF(0, 0), QSizeF(320, 300)));
    EXPECT_FALSE(wheel({30, 10}, {0, -120})) << "an inspector in another window leaves this one alone";
    InspectorScrollBlock::setRect(nullptr, {});
    // Of the wheels so far, the one under the other window's block is the single catch. The list
    // is then emptied so that the last check speaks for the declined wheel alone.
    EXPECT_EQ(caught.size(), 1u);
    caught.clear();

    // The host's answer counts even within the bounds and with no inspector block set.
    catcher->setCanCatch([] { return false; });
    EXPECT_TRUE(wheel({30, 10}, {0, -120}));
    EXPECT_TRUE(caught.empty());
}

TEST_F(ScrollWheelCatcherTest, ClicksReachTheControlAndTheBoundsFollowItsSize) {
    // The catcher is no child widget on top of the control, which would take the clicks meant for
    // it.
    EXPECT_EQ(control->childAt(30, 10), nullptr) << "nothing lies over the control";
    control->resize(150, 60);
    // The point (120, 50) lies outside the old 100×40 and inside the new 150×60, so bounds
    // remembered from construction would let it through.
    EXPECT_FALSE(wheel({120, 50}, {0, -120})) << "taken within the control's new size";
}

TEST(SlimScrollBar, EitherBarIsAsThickAsItsHandleAndTheInsetsAcrossIt) {
    // A sheet that names the wrong direction leaves the bar at the style's own thickness, with arrows.
    QScrollArea area;
    area.resize(200, 150);
    auto* content = new QWidget;
    // Larger than the area in both directions, so both bars have something to scroll.
    content->setMinimumSize(600, 600);
    area.setWidget(content);
    SlimScrollBar::apply(area, 3);
    // The inset of 3 counts on both sides of the handle, hence 6.
    EXPECT_EQ(area.verticalScrollBar()->sizeHint().width(), SlimScrollBar::handleWidth + 6);
    EXPECT_EQ(area.horizontalScrollBar()->sizeHint().height(), SlimScrollBar::handleWidth + 6);

    QScrollBar side(Qt::Vertical);
    SlimScrollBar::apply(side, QMargins(2, 8, 7, 4));
    // A vertical bar's thickness takes the left and right margins, 2 + 7 = 9. The top and bottom
    // ones, 8 and 4, lie along the bar and must not add to it.
    EXPECT_EQ(side.sizeHint().width(), SlimScrollBar::handleWidth + 9);
}

TEST(MarqueeText, RestsThenRunsOneCycleAndStartsAgain) {
    // 200 points at 28 points per second: a cycle of 223 points in 7.96 s after 1.2 s of rest.
    struct Case {
        double elapsed;
        std::optional<double> offset;
    };
    // One period is the run and the rest together, about 9.16 s.
    const double period = 223.0 / 28 + 1.2;
    // At 2.2 s the text has run for one second, so 28 points. At 0.01 s before the end 0.28 points
    // are missing from 223. Half a second into the next period it rests again at 0.
    const Case cases[] = {{0, 0.0}, {1.2, 0.0}, {2.2, 28.0}, {period - 0.01, 223.0 - 0.28}, {period + 0.5, 0.0}};
    for (const Case& c : cases) {
        const auto offset = MarqueeText::offset(200, 120, true, c.elapsed, 28);
        ASSERT_TRUE(offset) << c.elapsed;
        EXPECT_NEAR(*offset, *c.offset, 1e-6) << c.elapsed;
    }
    // No offset means that the text stands still; that differs from an offset of 0, which is the
    // rest within a cycle.
    EXPECT_FALSE(MarqueeText::offset(121, 120, true, 3, 28)) << "one point too wide still fits";
    EXPECT_FALSE(MarqueeText::offset(0, 0, true, 3, 28)) << "not measured yet";
    EXPECT_FALSE(MarqueeText::offset(200, 120, false, 3, 28)) << "not hovered";
}

// A name of megabytes (a damaged file, a name from the audio system) is measured and drawn as its
// beginning and "…": the main queue never measures more than the bound.
TEST(MarqueeText, ATextBeyondTheBoundIsShownAsItsBeginning) {
    const QFont font;
    const std::string bounded(StoredName::maxCharacters, 'W');
    // The expected width includes the ellipsis, which the shortened text carries after its last
    // kept character.
    const double boundedWidth = QFontMetricsF(font).horizontalAdvance(QString::fromStdString(bounded + "…"));
    MarqueeText title(std::string(200'000, 'W'), font, Qt::white, 28);
    EXPECT_NEAR(title.sizeHint().width(), std::ceil(boundedWidth), 1);
    // Exactly at the bound no ellipsis is added, so the hint must be narrower than the same
    // characters with one.
    title.setText(std::string(StoredName::maxCharacters, 'W'));
    EXPECT_LT(title.sizeHint().width(), std::ceil(boundedWidth)) << "a text at the bound is shown whole";
}

TEST(CardControls, ButtonsReportClicksAndLeaveTheirStateToTheHost) {
    int taps = 0, closes = 0, gear = 0;
    // The button starts switched on and a click just runs the callback, which here leaves the
    // button alone; that is why isOn still holds afterwards.
    PowerButton power(true, [&] { ++taps; });
    QTest::mouseClick(&power, Qt::LeftButton, {}, QPoint(19, 19));
    QTest::mouseClick(&power, Qt::LeftButton, {}, QPoint(1, 1));  // outside the circle
    EXPECT_EQ(taps, 1);
    EXPECT_TRUE(power.isOn()) << "the host flips it";
    EXPECT_EQ(power.toolTip(), QStringLiteral("Läuft mit — klick zum Ausschalten"));

    CardCloseButton close("Entfernen", [&] { ++closes; });
    QTest::mouseClick(&close, Qt::LeftButton, {}, QPoint(13, 13));
    EXPECT_EQ(closes, 1);

    GraphSettingsButton settings([&] { ++gear; }, true);
    for (int i = 0; i < 4; ++i) QTest::mouseClick(&settings, Qt::LeftButton, {}, QPoint(19, 19));
    EXPECT_EQ(gear, 4);
    EXPECT_EQ(settings.rotation(), 180);
    EXPECT_EQ(settings.toolTip(), QStringLiteral("Einstellungen öffnen"));

    bool playThru = false;
    // The button gets a reader and a writer, and the state itself lives in playThru. The second
    // click can switch off only because the button reads back what the first one wrote.
    PlayThruButton monitor({[&] { return playThru; }, [&](bool on) { playThru = on; }});
    QTest::mouseClick(&monitor, Qt::LeftButton);
    EXPECT_TRUE(playThru);
    EXPECT_EQ(monitor.toolTip(), QStringLiteral("Direkt-Monitoring an — du hörst dich latenzfrei im Gerät"));
    QTest::mouseClick(&monitor, Qt::LeftButton);
    EXPECT_FALSE(playThru);
}

TEST(GraphCardStatusModule, TheActionColumnTakesItsFormFromSymbolAndAction) {
    using Model = GraphCardStatusModule::Model;
    int actions = 0;
    const Model gear{.activeSymbol = "gearshape.fill", .showsAction = true, .onAction = [&] { ++actions; }};
    const Model gearWithout{.activeSymbol = "gearshape.fill", .actionActive = true, .showsAction = true};
    // An action is set but showsAction is false: the flag alone takes the column away.
    const Model none{.primary = "100 %", .showsAction = false, .onAction = [&] { ++actions; }};
    EXPECT_TRUE(GraphCardStatusModule::usesGear(gear));
    EXPECT_FALSE(GraphCardStatusModule::usesGear(gearWithout)) << "without an action: the icon form, disabled";

    GraphCardStatusModule withGear(gear), disabled(gearWithout), plain(none);
    // The action column makes the 40 points between this width and the 72 of the module without
    // it.
    EXPECT_EQ(withGear.size(), QSize(112, 62));
    EXPECT_TRUE(dynamic_cast<GraphSettingsButton*>(withGear.actionButton()));
    ASSERT_TRUE(disabled.actionButton());
    EXPECT_FALSE(disabled.actionButton()->isEnabled());
    EXPECT_EQ(plain.size(), QSize(72, 62));
    EXPECT_FALSE(plain.actionButton());

    // The short value gives the reference size. The long one needs far more than 94 points and
    // stops at the floor of 0.72 of it.
    const QFont fits = GraphCardStatusModule::primaryFont("100 %", 94);
    const QFont shrunk = GraphCardStatusModule::primaryFont("−144.0 dB very long", 94);
    EXPECT_NEAR(shrunk.pointSizeF() / fits.pointSizeF(), 0.72, 1e-9) << "no smaller than 72 %";
    // The stream bar's tile has 62 points for its value: a shrunk value fits whole, never cut.
    for (const char* text : {"100 %", "200 %", "150 %"})
        EXPECT_LE(QFontMetricsF(GraphCardStatusModule::primaryFont(text, 62)).horizontalAdvance(QString::fromUtf8(text)), 62) << text;
}

TEST(GraphCardStatusModule, ANewValueKeepsTheActionButtonWhichRunsTheNewestAction) {
    using Model = GraphCardStatusModule::Model;
    std::string ran;
    const auto model = [&](std::string primary, std::string symbol, std::string name) {
        // The name is captured by copy, so each model's action keeps reporting its own name after
        // this call has returned.
        return Model{.primary = std::move(primary), .activeSymbol = std::move(symbol), .actionActive = true,
                     .showsAction = true, .onAction = [&ran, name] { ran = name; }};
    };
    GraphCardStatusModule module(model("50 %", "mic.fill", "first"));
    // Kept for comparing addresses only. After the symbol changes it must not be dereferenced, as
    // the old button may be gone.
    QWidget* button = module.actionButton();
    module.setModel(model("55 %", "mic.fill", "second"));
    EXPECT_EQ(module.actionButton(), button);
    // The button is the one made for the first model, so it must look up the current action at the
    // click and not keep the one it was built with.
    QTest::mouseClick(static_cast<QAbstractButton*>(module.actionButton()), Qt::LeftButton);
    EXPECT_EQ(ran, "second");
    module.setModel(model("55 %", "mic.slash.fill", "third"));
    EXPECT_NE(module.actionButton(), button) << "a new symbol is a new button";
    QTest::mouseClick(static_cast<QAbstractButton*>(module.actionButton()), Qt::LeftButton);
    EXPECT_EQ(ran, "third");
}

TEST(HardwareDSPCardBadge, EachLinkStateItsDotAndTooltip) {
    using Case = DSPLinkState::Case;
    // Without a link there is no appearance at all, so no badge, rather than a dot in a neutral
    // colour.
    EXPECT_FALSE(HardwareDSPCardBadge::appearance({Case::disconnected}));
    // Searching and syncing share the warning colour and differ in the tooltip. A failure puts its
    // own reason after the prefix "Hardware-DSP: ".
    const std::tuple<DSPLinkState, std::string, QColor> cases[] = {
        {{Case::discovering}, "Hardware-DSP wird gesucht", Color::fwWarn()},
        {{Case::syncing}, "Hardware-DSP synchronisiert", Color::fwWarn()},
        {{Case::ready}, "Hardware-DSP aktiv · HID", Color::fwRun()},
        {DSPLinkState::failed("DSP-Handshake oder Initial-Sync hat das Zeitlimit überschritten"),
         "Hardware-DSP: DSP-Handshake oder Initial-Sync hat das Zeitlimit überschritten", Color::fwAlert()},
    };
    for (const auto& [link, tooltip, dot] : cases) {
        const auto shown = HardwareDSPCardBadge::appearance(link);
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->tooltip, tooltip);
        EXPECT_EQ(shown->dot, dot);
    }
}

}  // namespace
}  // namespace fw
