// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QTest>
#include <cmath>

#include "App/Support/GraphStoreFixture.hpp"
#include "FerrowaveCore/Units/BuiltIn/BuiltInAudioUnits.hpp"
#include "Support/UI/VoicedEqualiser.hpp"
#include "UI/EffectEditors/EditorWindows.hpp"
#include "UI/EffectEditors/EqualiserBandRow.hpp"
#include "UI/EffectEditors/EqualiserCanvas.hpp"
#include "UI/EffectEditors/EqualiserEditor.hpp"
#include "UI/EffectEditors/FilterInlineEditor.hpp"
#include "UI/EffectEditors/UnitViewHost.hpp"
#include "UI/Support/UITest.hpp"

// The equaliser editor: its axes and gesture arithmetic as tables, the band list it keeps within one to
// eight bands, following the unit when its bands change elsewhere, its holds ending with it, and a drag
// on its canvas heard through a running patch.

namespace fw {
namespace {

using namespace std::chrono_literals;
using Kind = EQBand::Kind;
namespace Rules = EqualiserRules;

TEST(EqualiserRulesTest, AxesMapFrequencyLogarithmicallyAndGainLinearlyAndClampAtTheEdges) {
    struct Case {
        const char* what;
        double value;
        double expected;
    };
    const double W = 720, H = 440;
    const Case cases[] = {
        {"20 Hz at the left edge", Rules::xOfFrequency(20, W), 0},
        {"20 kHz at the right edge", Rules::xOfFrequency(20000, W), W},
        {"the geometric middle in the middle", Rules::xOfFrequency(632.4555f, W), W / 2},
        {"10 Hz left of the area", Rules::xOfFrequency(10, W), -W * std::log10(2.0) / 3},
        {"x far left is 20 Hz", Rules::frequencyAtX(-50, W), 20},
        {"x far right is 20 kHz", Rules::frequencyAtX(W + 80, W), 20000},
        {"x in the middle", Rules::frequencyAtX(W / 2, W), 632.4555},
        {"+18 dB at the top edge", Rules::yOfGain(18, H), 0},
        {"-18 dB at the bottom edge", Rules::yOfGain(-18, H), H},
        {"0 dB on the middle line", Rules::yOfGain(0, H), H / 2},
        {"y above the top is +18 dB", Rules::gainAtY(-10, H), 18},
        {"y below the bottom is -18 dB", Rules::gainAtY(H + 60, H), -18},
        {"y a quarter down is +9 dB", Rules::gainAtY(H / 4, H), 9},
    };
    for (const auto& c : cases) EXPECT_NEAR(c.value, c.expected, 1e-2) << c.what;
}

TEST(EqualiserRulesTest, GesturesAndWheelFollowThePointerAndKeepQInItsRange) {
    struct WheelCase {
        float q;
        double dy;
        bool precise;
        float expected;
    };
    const WheelCase wheel[] = {
        {1.0f, 1, false, 1.12f},   // one notch up
        {1.0f, -10, true, 0.8f},   // a touchpad's 10 points down
        {11.0f, 1, false, 12.0f},  // never above 12
        {0.21f, -2, false, 0.2f},  // never below 0.2
        {1.0f, -10, false, 0.2f},  // a factor below zero
        {1.0f, -50, true, 0.2f},   // a factor of zero
    };
    for (const auto& c : wheel)
        EXPECT_NEAR(Rules::wheelQ(c.q, c.dy, c.precise), c.expected, 1e-5f) << c.q << " " << c.dy << " " << c.precise;

    const double W = 720, H = 440;
    // A peak band goes where the pointer is; a pass keeps its gain and its handle stays on 0 dB.
    const EQBand peak = Rules::dragged({Kind::peak, 1000, 0, 2.5f, false}, {W / 2, 0}, W, H);
    EXPECT_NEAR(peak.frequency, 632.46f, 0.05f);
    EXPECT_EQ(peak.gainDB, 18);
    EXPECT_EQ(peak.q, 2.5f);
    EXPECT_FALSE(peak.enabled);
    const EQBand pass = Rules::dragged({Kind::highPass, 1000, 6, 0.7f, true}, {-30, 0}, W, H);
    EXPECT_EQ(pass.frequency, 20);
    EXPECT_EQ(pass.gainDB, 6);
    EXPECT_EQ(Rules::handleCentre(pass, W, H).y, H / 2);
    // A band beyond the axes keeps a handle that can be taken.
    const auto outside = Rules::handleCentre({Kind::peak, 10, 24, 1, true}, W, H);
    EXPECT_EQ(outside.x, 0);
    EXPECT_EQ(outside.y, 0);

    // The later handle lies on top; the selected one answers within its halo.
    const std::vector<EQBand> bands{{Kind::peak, 1000, 0, 1, true}, {Kind::peak, 1000, 0, 1, true}};
    const auto at = Rules::handleCentre(bands[0], W, H);
    EXPECT_EQ(Rules::hitHandle(bands, std::nullopt, at, W, H), 1);
    EXPECT_EQ(Rules::hitHandle(bands, std::nullopt, {at.x + 12, at.y}, W, H), std::nullopt);
    EXPECT_EQ(Rules::hitHandle(bands, 0, {at.x + 12, at.y}, W, H), 0);

    struct Text {
        std::string shown, expected;
    };
    const Text texts[] = {
        {Rules::freqLabel(20), "20"},        {Rules::freqLabel(440), "440"},
        {Rules::freqLabel(999.6f), "1000"},  {Rules::freqLabel(1000), "1.0k"},
        {Rules::freqLabel(2500), "2.5k"},    {Rules::freqLabel(20000), "20.0k"},
        {Rules::gainText(0), "+0.0 dB"},     {Rules::gainText(-18), "-18.0 dB"},
        {Rules::gainText(12), "+12.0 dB"},   {Rules::gainText(-0.04f), "-0.0 dB"},
    };
    for (const auto& t : texts) EXPECT_EQ(t.shown, t.expected);
}

TEST(EqualiserRulesTest, EditingKeepsOneToEightBandsAndAValidSelection) {
    auto eq = test::allocatedEqualiser({});
    Rules::Editing editing(eq);
    editing.appear();  // a unit without bands gets the defaults
    EXPECT_EQ(eq->bands(), EQBand::defaults());
    EXPECT_EQ(editing.selected(), std::nullopt);

    // A double click on the middle line adds a flat peak of Q 1 and selects it; a ninth band is refused.
    ASSERT_TRUE(editing.addBandAt({360, 220}, 720, 440));
    EXPECT_EQ(eq->bands().back(), (EQBand{Kind::peak, editing.bands().back().frequency, 0, 1, true}));
    EXPECT_EQ(editing.selected(), 4);
    while (editing.addBand(1000, 0)) {}
    EXPECT_EQ(eq->bands().size(), 8u);
    EXPECT_FALSE(editing.addBandAt({0, 0}, 720, 440));

    // Removing the third of five selects the former fourth; the fifth of five, the new last; never the last band.
    eq->setBands({{Kind::peak, 100, 1, 1, true}, {Kind::peak, 200, 2, 1, true}, {Kind::peak, 300, 3, 1, true},
                  {Kind::peak, 400, 4, 1, true}, {Kind::peak, 500, 5, 1, true}});
    ASSERT_TRUE(editing.removeBand(2));
    EXPECT_EQ(editing.selected(), 2);
    EXPECT_EQ(eq->bands()[2].frequency, 400);
    ASSERT_TRUE(editing.removeBand(3));
    EXPECT_EQ(editing.selected(), 2);
    eq->setBands({{Kind::peak, 100, 1, 1, true}});
    EXPECT_FALSE(editing.removeBand(0));
    EXPECT_FALSE(editing.removeBand(5));
    EXPECT_EQ(eq->bands().size(), 1u);
    // The wheel needs a selected band; the slider's Q stays within its range.
    editing.select(std::nullopt);
    EXPECT_FALSE(editing.scrollQ(1, false));
    editing.setQ(0, 40);
    EXPECT_EQ(eq->bands()[0].q, 12);
}

class EQEditorViewTest : public test::UITest {};

TEST_F(EQEditorViewTest, FollowsBandsChangedElsewhereAndNeverWritesAnOlderCopy) {
    auto eq = test::allocatedEqualiser(test::voiceBands());
    EQEditorView view(eq);
    view.resize(720, 480);
    view.show();
    test::settle();
    EXPECT_TRUE(view.canvas()->spectrum().empty());  // nothing before the first tick
    test::advanceUI(Rules::spectrumInterval);
    EXPECT_EQ(view.canvas()->spectrum().size(), EqualizerAU::spectrumBinCount);

    // A scene sets the unit's state while the editor is open: the editor shows it at once, without waiting
    // for a tick.
    const std::vector<EQBand> scene{{Kind::lowShelf, 150, 4, 0.7f, true}, {Kind::peak, 2400, -3, 2, true}};
    auto state = *eq->fullState();
    auto other = test::allocatedEqualiser(scene);
    state.insert_or_assign(EqualizerAU::bandsStateKey, other->fullState()->at(EqualizerAU::bandsStateKey));
    eq->setFullState(state);
    EXPECT_EQ(view.editing().bands(), scene);

    // Select the second band with its handle, then change the unit again: the next edit starts from the unit.
    const QSize size = view.canvas()->size();
    const auto centre = Rules::handleCentre(scene[1], size.width(), size.height());
    const QPoint handle(static_cast<int>(std::lround(centre.x)), static_cast<int>(std::lround(centre.y)));
    QTest::mousePress(view.canvas(), Qt::LeftButton, {}, handle);
    QTest::mouseRelease(view.canvas(), Qt::LeftButton, {}, handle);
    ASSERT_EQ(view.editing().selected(), 1);
    EXPECT_EQ(view.bandRow()->kindPicker()->currentText(), QStringLiteral("Glocke"));
    EXPECT_EQ(view.bandRow()->gainLabel()->text(), QStringLiteral("-3.0 dB"));
    std::vector<EQBand> later = eq->bands();
    later[0].gainDB = -8;
    eq->setBands(later);
    view.bandRow()->enableSwitch()->click();
    later[1].enabled = false;
    EXPECT_EQ(eq->bands(), later);
}

TEST_F(EQEditorViewTest, HoldsEndWhenTheEditorHidesOrGoes) {
    auto eq = test::allocatedEqualiser(test::voiceBands());
    std::vector<bool> holds;
    auto view = std::make_unique<EQEditorView>(eq, 520.0, [&](bool held) { holds.push_back(held); });
    view->resize(720, 520);
    view->show();
    test::settle();
    EXPECT_TRUE(view->bandRow()->hintLabel()->isVisible());
    ABButton* ab = view->bandRow()->abButton();
    ASSERT_NE(ab, nullptr);
    EXPECT_TRUE(ab->isVisible());  // also while the hint shows

    QTest::mousePress(ab, Qt::LeftButton, {}, QPoint(20, 12));
    view->hide();  // the drawer went while the button was held
    EXPECT_EQ(holds, (std::vector<bool>{true, false}));
    view->show();
    test::settle();
    view->editing().select(0);
    view->bandRow()->refresh();
    EqualiserSoloButton* solo = view->bandRow()->soloButton();
    QTest::mousePress(solo, Qt::LeftButton, {}, QPoint(13, 12));
    QTest::mousePress(ab, Qt::LeftButton, {}, QPoint(20, 12));
    EXPECT_TRUE(solo->isHeld());
    view.reset();  // the slot went away while both were held
    EXPECT_EQ(holds, (std::vector<bool>{true, false, true, false}));

    EQEditorView bare(eq);
    EXPECT_EQ(bare.bandRow()->abButton(), nullptr);
}

// A chain with the equaliser in a running patch: its editor comes from the view cache, as the drawer and
// the editor window ask for it, and a handle dragged up is heard at the speaker at once.
class EqualiserEditorInAPatch : public test::GraphStoreTest {};

TEST_F(EqualiserEditorInAPatch, ADragOnTheCanvasIsHeardAtOnce) {
    registerBuiltInAudioUnits();
    addDevice(inputDevice("mic"));
    addDevice(outputDevice("spk"));
    hardware.setInputSignal("mic", SimulatedSignal::sine(1000, 0.1f));  // room for +12 dB below full scale
    const UUID chain = *UUID::fromString("6F1C2A7E-0000-4000-8000-0000000006B1");
    PatchEndpoint mic = device("mic");
    mic.chainID = chain;
    auto store = makeStore(PatchConfig{.name = "P", .sources = {mic}, .sinks = {device("spk")}});
    test::internals(*store).setChains({FilterChain{.id = chain, .name = "Kette"}});
    showDevices(*store);
    start(*store);
    const float flat = level("spk", 0);
    ASSERT_GT(flat, 0.05f);
    store->addFilter({"Equalizer", fourCharCode("aufx"), fourCharCode(EqualizerAU::subTypeCode),
                      fourCharCode(EqualizerAU::manufacturerCode), "Ferrowave"},
                     chain);
    VirtualTime::advance(400ms);
    const UUID slot = store->chains()[0].slots.back().id;
    const auto unit = store->effectUnit(slot);
    ASSERT_TRUE(unit);
    auto* eq = dynamic_cast<EqualizerAU*>(unit->audioUnit().get());
    ASSERT_TRUE(eq);
    eq->setBands({{EQBand::Kind::peak, 1000, 0, 1, true}});

    FilterInlineEditor drawer({unit, "Equalizer", [](bool) {}, {}, 520.0, nullptr});
    drawer.resize(760, 600);
    drawer.show();
    test::settle();
    ASSERT_NE(drawer.host(), nullptr);
    auto* editor = dynamic_cast<EQEditorView*>(drawer.host()->widget());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(drawer.desiredWidth(), EQEditorView::desiredWidth());

    EqualiserCanvas* canvas = editor->canvas();
    const auto centre = Rules::handleCentre(eq->bands()[0], canvas->width(), canvas->height());
    const int x = static_cast<int>(std::lround(centre.x));
    QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(x, static_cast<int>(std::lround(centre.y))));
    const int up = static_cast<int>(std::lround(Rules::yOfGain(12, canvas->height())));
    QTest::mouseMove(canvas, QPoint(x, (static_cast<int>(centre.y) + up) / 2));
    QTest::mouseMove(canvas, QPoint(x, up));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(x, up));
    EXPECT_NEAR(eq->bands()[0].gainDB, 12, 0.1f);
    EXPECT_NEAR(eq->bands()[0].frequency, 1000, 10);
    EXPECT_EQ(editor->bandRow()->gainLabel()->text(), QString::fromStdString(Rules::gainText(eq->bands()[0].gainDB)));
    VirtualTime::advance(200ms);
    EXPECT_NEAR(20 * std::log10(level("spk", 0) / flat), 12, 0.5f);

    // The editor window shows the same editor, and gives it back when it closes.
    EditorWindows::shared().open(unit, "Equalizer");
    ASSERT_EQ(EditorWindows::shared().windows().size(), 1u);
    EXPECT_EQ(EditorWindows::shared().windows().front()->view(), editor);
    EditorWindows::shared().windows().front()->close();
    test::settle();
    EXPECT_TRUE(drawer.host()->showsView());
}

}  // namespace
}  // namespace fw
