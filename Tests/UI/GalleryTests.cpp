// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QTest>

#include "App/PatchModel/GainTaper.hpp"
#include "App/PatchModel/HardwareDSPStatusModel.hpp"
#include "FerrowaveCore/HardwareDSP/HardwareDSPService.hpp"
#include "Foundation/VirtualTime.hpp"
#include "Support/HardwareDSP/FakeMV7Transport.hpp"
#include "UI/Controls/CardCloseButton.hpp"
#include "UI/Controls/GraphCardStatusModule.hpp"
#include "UI/Controls/GraphSettingsButton.hpp"
#include "UI/Controls/HardwareDSPCardBadge.hpp"
#include "UI/Controls/MarqueeText.hpp"
#include "UI/Controls/PlayThruButton.hpp"
#include "UI/Controls/PowerButton.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/Icons/DeviceIcon.hpp"
#include "UI/Icons/DeviceMenuLabel.hpp"
#include "UI/Menus/NativeDeviceIconContextMenu.hpp"
#include "UI/Menus/TintAndIconMenus.hpp"
#include "UI/Meters/HorizontalMeterVolume.hpp"
#include "UI/Meters/MeterBars.hpp"
#include "UI/Meters/MeterStripView.hpp"
#include "UI/Support/UITest.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

// Every control of the kit in its states, one picture per control family under the build folder's
// "screenshots", for people to look at; the checks only make sure something was drawn.

namespace fw {
namespace {

// The linear amplitude of −18 dB, 10^(−18/20) ≈ 0.1259. The meter fields below take linear levels,
// with 1.0 as the case captioned "clipping".
constexpr float minus18dB = 0.1259f;

// A test fills the grid through add and ends with shoot, which sizes the page to what was added
// and saves it under the given name. The page is a member, so its widgets outlive the test body's
// local variables and go when the fixture is destroyed.
class GalleryTest : public test::UITest {
protected:
    GalleryTest() {
        // Makes Qt fill the page with its palette's Window colour, so replacing that one colour
        // below is enough to set the background.
        page.setAutoFillBackground(true);
        QPalette p = page.palette();
        p.setColor(QPalette::Window, Color::fwStage());
        page.setPalette(p);
        // Passing the page installs the layout on it and hands over ownership, so the layout is
        // never deleted here.
        grid = new QGridLayout(&page);
        grid->setContentsMargins(24, 24, 24, 24);
        grid->setHorizontalSpacing(24);
        grid->setVerticalSpacing(18);
    }

    QLabel* caption(const char* text) {
        // Some captions hold characters beyond ASCII, such as the minus sign in "−18 dB", so the
        // bytes are read as UTF-8. The label has no parent yet; adding it to the grid gives it to
        // the page.
        auto* label = new QLabel(QString::fromUtf8(text));
        label->setFont(FerrowaveBrand::mono(10, QFont::Bold));
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, Color::fwMuted());
        label->setPalette(p);
        return label;
    }

    // Rows are logical: each takes two grid rows, the caption above its widget. add(1, 0, …) fills
    // grid rows 2 and 3 of column 0. Code that places something in the grid directly has to use
    // the doubled numbers.
    void add(int row, int column, const char* what, QWidget* widget, Qt::Alignment align = Qt::AlignLeft) {
        grid->addWidget(caption(what), row * 2, column);
        grid->addWidget(widget, row * 2 + 1, column, align);
    }

    QImage shoot(const std::string& name) {
        // Showing a page that is already visible changes nothing, so tests that send mouse events
        // first can call show themselves and still end here.
        page.show();
        test::settle();
        // Fits the window to the layout's size hint. The second settle follows so that the picture
        // is taken at the new size and not at the one the page was first shown with.
        page.adjustSize();
        test::settle();
        const QImage image = test::saveScreenshot(page, name);
        EXPECT_FALSE(image.isNull());
        // The layout's side margins come to 24 + 24 = 48, so a page without content would fail
        // this.
        EXPECT_GT(image.width(), 100);
        return image;
    }

    QWidget page;
    QGridLayout* grid;
};

TEST_F(GalleryTest, MeterBars) {
    // One input feeds both a vertical and a horizontal bar, so the two pictures of a state differ
    // only in orientation. Fields that a state does not name keep their defaults.
    const std::pair<const char*, MeterBarLayout::Input> states[] = {
        {"silent", {.level = 0, .label = "L"}},
        {"−18 dB", {.level = minus18dB, .label = "L"}},
        {"clipping", {.level = 1.0f, .label = "L"}},
        {"−6 dB at half volume", {.level = 0.5f, .label = "R", .colorScale = 0.5, .lineFrac = 0.5}},
        {"off", {.level = 0.5f, .on = false, .label = "M"}},
        {"line above unity", {.level = 0.3f, .lineFrac = 1.2}},
    };
    int column = 0;
    for (const auto& [what, input] : states) {
        auto* bar = new VerticalMeterBar(input, 18);
        bar->setFixedHeight(160);
        add(0, column, what, bar);
        auto* row = new HorizontalMeterBar(input);
        row->setFixedSize(150, 16);
        // The column moves on only here, after both bars are added, so the horizontal bar lands
        // under the vertical bar of the same state.
        add(1, column++, what, row);
    }
    shoot("meter-bars");
}

TEST_F(GalleryTest, MeterAndVolumeStrips) {
    // A card's owner: the strip's positions become gains along the taper, and the strip is built again.
    float gain = 0.5f;
    // Starts with an empty model because the real one's callback needs this pointer; the real
    // model is set once the lambda exists.
    auto* dragged = new MeterVolumeStack({}, 40);
    // A std::function and not auto, because the lambda calls itself through the callback and a
    // variable declared auto cannot be used in its own initializer. It captures by reference, so
    // it may run only while the locals of this test are alive.
    std::function<MeterStripModel()> model = [&] {
        return MeterStripModel{.levels = {minus18dB, 0.35f},
                               .labels = {"L", "R"},
                               .lineFracs = {GainTaper::position(gain, false)},
                               .onSetFrac = [&](double p, std::optional<int>) {
                                   // The gain is the one stored state. A drag reports a position,
                                   // the taper turns it into a gain, and the rebuilt model turns
                                   // that gain back into the line's position, so the strip shows
                                   // what was stored and not what was dragged.
                                   gain = GainTaper::gain(static_cast<float>(p), false);
                                   dragged->setModel(model());
                               }};
    };
    dragged->setModel(model());
    // The position expected after the drag is worked out from this height.
    dragged->setFixedHeight(180);
    add(0, 0, "vertical, dragged", dragged);

    // A split strip gets one line position per channel, here 0.8 and 0.35; the other two-channel
    // strips give a single position for both.
    auto* split = new MeterVolumeStack({.levels = {1.0f, 0.05f}, .labels = {"L", "R"}, .lineFracs = {0.8, 0.35},
                                        .split = true},
                                       40);
    split->setFixedHeight(180);
    add(0, 1, "split", split);
    auto* off = new MeterVolumeStack({.levels = {0.5f}, .on = false, .lineFracs = {0.6}, .enabled = false}, 24);
    off->setFixedHeight(180);
    add(0, 2, "off, disabled", off);

    auto* horizontal = new HorizontalMeterVolumeStack(
        {.levels = {minus18dB, 0.4f}, .labels = {"L", "R"}, .lineFracs = {0.7}, .lineColor = Color::fwPaper()});
    horizontal->setFixedWidth(260);
    add(1, 0, "horizontal", horizontal);
    auto* above = new HorizontalMeterVolumeStack({.levels = {1.0f}, .lineFracs = {1.2}});
    above->setFixedWidth(260);
    add(1, 1, "above unity", above);

    auto* single = new HorizontalMeterVolume({.level = 0.5f, .lineFrac = 0.75, .colorScale = 0.6});
    single->setFixedSize(200, 8);
    add(2, 0, "single bar", single);
    auto* singleOff = new HorizontalMeterVolume({.level = 0.5f, .on = false, .lineFrac = 0.4});
    singleOff->setFixedSize(200, 8);
    add(2, 1, "single bar, off", singleOff);

    // The page is laid out before the mouse events, so the strip has its final height when the
    // points are turned into positions.
    page.show();
    test::settle();
    QTest::mousePress(dragged, Qt::LeftButton, {}, QPoint(10, 20));
    QTest::mouseMove(dragged, QPoint(10, 45));
    QTest::mouseRelease(dragged, Qt::LeftButton, {}, QPoint(10, 45));
    // The top of the strip is 1 and the bottom 0, so y = 45 of 180 gives 1 − 0.25 = 0.75. The
    // press at y = 20 leaves no trace: the pointer's height counts, not the distance dragged. The
    // tolerance covers the trip through gain and back in float.
    EXPECT_NEAR(GainTaper::position(gain, false), 1 - 45.0 / 180, 1e-3);
    shoot("meter-strips");
}

TEST_F(GalleryTest, StatusTilesAndBadges) {
    using Model = GraphCardStatusModule::Model;
    // The base state. It carries both symbols and both colours, so a copy can switch between them
    // with actionActive alone.
    const Model running{.label = "OUTPUT", .primary = "79 %", .secondary = "-6.0 dB", .activeSymbol = "speaker.wave.2.fill",
                        .inactiveSymbol = "speaker.slash.fill", .actionActive = true, .activeColor = Color::fwRun(),
                        .inactiveColor = Color::fwAlert(), .actionHelp = "Stumm schalten", .showsAction = true,
                        .surfaceOpacity = 0.55, .onAction = [] {}};
    Model stopped = running;
    stopped.primary = "0 %";
    stopped.secondary = "−∞ dB";
    stopped.actionActive = false;
    Model failed = running;
    failed.label = "INPUT";
    failed.primary = "Fehler beim Öffnen";
    failed.secondary = "Gerät fehlt";
    // Both symbols are the same here, so the tile shows this one whatever actionActive says.
    failed.activeSymbol = failed.inactiveSymbol = "mic.slash.fill";
    failed.actionActive = false;
    // showsAction stays true from the copy, so this is the case of a tile that shows its action
    // but has no callback behind it.
    failed.onAction = nullptr;
    Model gear{.label = "FILTER", .primary = "3", .secondary = "aktiv", .activeSymbol = "gearshape.fill",
               .actionSelected = true, .showsAction = true, .fullyRounded = true, .surfaceOpacity = 0.55,
               .onAction = [] {}};
    Model plain{.label = "STREAM", .primary = "100 %", .secondary = "+0.0 dB", .surfaceOpacity = 0.55};
    add(0, 0, "running", new GraphCardStatusModule(running));
    add(0, 1, "stopped", new GraphCardStatusModule(stopped));
    add(0, 2, "error", new GraphCardStatusModule(failed));
    add(1, 0, "settings", new GraphCardStatusModule(gear));
    add(1, 1, "no action", new GraphCardStatusModule(plain));

    auto transport = std::make_shared<test::FakeMV7Transport>();
    // Far longer than the one second advanced below, so the picture catches the badge while it
    // still waits.
    transport->replyDelay = std::chrono::hours(1);  // a microphone that does not answer yet
    HardwareDSPStatusModel discovering(std::make_shared<ShureMV7Controller>(
        transport, HardwareDSPService::connectionTimeout, HardwareDSPService::writeConfirmationTimeout));
    add(2, 0, "DSP discovering", new HardwareDSPCardBadge(discovering));
    auto ready = std::make_shared<test::FakeMV7Transport>();
    HardwareDSPStatusModel connected(std::make_shared<ShureMV7Controller>(
        ready, HardwareDSPService::connectionTimeout, HardwareDSPService::writeConfirmationTimeout));
    auto* badge = new HardwareDSPCardBadge(connected);
    add(2, 1, "DSP ready", badge);
    // Gives the second transport time to answer. The badge was built before this, so the tooltip
    // check also shows that it follows its model without being rebuilt.
    VirtualTime::advance(std::chrono::seconds(1));
    EXPECT_EQ(badge->toolTip(), QStringLiteral("Hardware-DSP aktiv · HID"));
    shoot("status-tiles");
    // Both models are told to stop while they, their controllers and the transports still exist;
    // the badges stay in the page until the fixture goes.
    discovering.stopObserving();
    connected.stopObserving();
}

TEST_F(GalleryTest, CardControls) {
    add(0, 0, "power on", new PowerButton(true, [] {}));
    add(0, 1, "power off", new PowerButton(false, [] {}));
    add(0, 2, "close", new CardCloseButton("Entfernen", [] {}));
    auto* gear = new GraphSettingsButton([] {}, false);
    add(0, 3, "settings", gear);
    add(0, 4, "settings open", new GraphSettingsButton([] {}, true));
    // The buttons hold no copy of these values: they read and write them through the getter and
    // setter pairs, which capture by reference.
    bool monitoring = true, quiet = false;
    add(0, 5, "direct monitoring", new PlayThruButton({[&] { return monitoring; }, [&](bool v) { monitoring = v; }}));
    add(0, 6, "off", new PlayThruButton({[&] { return quiet; }, [&](bool v) { quiet = v; }}));
    auto* title = new MarqueeText("Podcast-Mikrofon mit sehr langem Namen", FerrowaveBrand::sans(15, QFont::Bold),
                                  Color::fwPaper(), 28);
    title->setFixedWidth(180);
    add(1, 0, "marquee title", title);
    // Adding a widget a second time moves it, so this replaces the place add gave it. Grid row 3
    // is the widget row of logical row 1. Spanning four columns keeps the 180 wide title from
    // stretching the first column.
    grid->addWidget(title, 3, 0, 1, 4);
    page.show();
    test::settle();
    QTest::mouseClick(gear, Qt::LeftButton, {}, QPoint(19, 19));
    test::advanceUI(std::chrono::milliseconds(400));
    // The button was built closed and its callback does nothing, so the turn comes from the click
    // itself. The comparison is exact, so it passes only when the rotation has reached its end
    // value.
    EXPECT_EQ(gear->rotation(), 45);
    shoot("card-controls");
}

TEST_F(GalleryTest, IconsAndDeviceLabels) {
    // Named tints come back as something that may be empty and are dereferenced at once, so the
    // names used here must be ones that CardTint knows.
    const std::tuple<const char*, std::string, QColor> tiles[] = {
        {"microphone", "mic.fill", CardTint::micRed()},
        {"speakers", "speaker.wave.2.fill", CardTint::neutralGray()},
        {"program", "app.badge", *CardTint::color("steel")},
        {"stream", "dot.radiowaves.left.and.right", *CardTint::color("violet")},
        {"headphones", "headphones", *CardTint::color("gold")},
    };
    int column = 0;
    for (const auto& [what, symbol, tint] : tiles)
        add(0, column++, what, new DeviceIcon({.bundleID = std::nullopt, .sfSymbol = symbol, .tint = tint, .size = 64}));

    AudioDevice interface;
    interface.name = "Scarlett 2i2";
    interface.transportType = HALTransport::usb;
    // Has channels both ways, so the direction passed to the label decides which side is shown;
    // the monitor below is given outputs only.
    interface.inputChannels = 2;
    interface.outputChannels = 2;
    AudioDevice tv;
    tv.name = "HDMI-Monitor";
    tv.transportType = HALTransport::hdmi;
    tv.outputChannels = 2;
    add(1, 0, "menu label, input", new DeviceMenuLabel(interface, DeviceMenuLabel::Direction::input));
    add(1, 1, "menu label, output", new DeviceMenuLabel(tv, DeviceMenuLabel::Direction::output));
    shoot("icons");
}

TEST_F(GalleryTest, ColourAndSymbolMenusOpen) {
    QMenu card;
    addTintMenuItems(card, "steel", [](const auto&) {});
    addIconMenuItems(card, "mic.fill", [](const auto&) {});
    // popup returns at once, whereas exec would block the test in its own event loop. A menu is a
    // window of its own, so it is saved directly and not through the page.
    card.popup(QPoint(0, 0));
    test::settle();
    test::saveScreenshot(card, "menu-card-tint-and-symbol");

    // Declared before the row because its bindings refer to them; they have to live as long as its
    // menu can be used.
    std::string icon = "star.fill", colour = "violet";
    NativeDeviceIconContextMenu row({[&] { return icon; }, [&](const std::string& v) { icon = v; }},
                                    {[&] { return colour; }, [&](const std::string& v) { colour = v; }}, [] {});
    auto menu = row.makeMenu();
    menu->popup(QPoint(0, 0));
    test::settle();
    const QImage swatches = test::saveScreenshot(*menu, "menu-patch-colour");
    EXPECT_GE(swatches.width(), 198);
    // Closed in the reverse order of opening, since the second menu was popped up over the first.
    menu->close();
    card.close();
}

}  // namespace
}  // namespace fw
