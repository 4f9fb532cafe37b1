// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include "UI/Ducking/DuckIndicators.hpp"
#include "UI/GraphWindow/GraphWindowRules.hpp"
#include "UI/Scenarios/ScenarioViewRules.hpp"
#include "UI/Sidebar/DeviceRowReorder.hpp"
#include "UI/Sidebar/DeviceRowRules.hpp"
#include "UI/Sidebar/SidebarOutputRules.hpp"
#include "UI/Support/UITest.hpp"
#include "UI/Theme/Palette.hpp"

// The rules of the graph window's frame and sidebar, without a screen.

namespace fw {
namespace {

// Calls the functions that turn plain state into the texts, colours, widths and selections of the
// graph window, and compares the results with literal values; no widget is built. The fixture adds
// no members, so the tests share nothing through it and each one makes its own inputs. Most checks
// stand alone as one call and one expected value. The row drag test differs: one object is taken
// through begin, enter, exit, drop and end, and each check rests on the calls before it. Many
// expected strings are German interface text compared exactly, so a change of wording has to be
// made here too.
class GraphWindowRulesTest : public test::UITest {};

// Up to unity the shown percentage is the cube root of the gain, above unity it is the gain
// itself. So 0.125 reads 50% and 0.5 reads 79% (0.7937 rounded), while 2 reads 200% and not 126%.
// A negative gain reads 0%, and the linear flag leaves out the root, so 0.5 reads 50%.
TEST_F(GraphWindowRulesTest, TheOutputTileShowsTheTaperedGainInWholePercent) {
    struct Case {
        float gain;
        bool linear;
        const char* text;
    };
    for (const Case& c : {Case{1, false, "100%"}, Case{0.125f, false, "50%"}, Case{0.5f, false, "79%"},
                          Case{0, false, "0%"}, Case{2, false, "200%"}, Case{1.5f, false, "150%"},
                          Case{-1, false, "0%"}, Case{0.5f, true, "50%"}})
        EXPECT_EQ(SidebarOutput::percentText(c.gain, c.linear), c.text) << c.gain << (c.linear ? " linear" : "");

    // The meter sets 0 at its left end, the taper's 0.125 at its middle and exactly 1 at its right end.
    EXPECT_EQ(SidebarOutput::gainAt(0, false), 0);
    // The inverse of the text's taper: the position is cubed, 0.5 * 0.5 * 0.5 = 0.125. Text and
    // meter have to change together, or a click at the middle would no longer read 50%.
    EXPECT_FLOAT_EQ(SidebarOutput::gainAt(0.5, false), 0.125f);
    EXPECT_EQ(SidebarOutput::gainAt(1, false), 1);
    EXPECT_FLOAT_EQ(SidebarOutput::gainAt(0.5, true), 0.5f);
    // A position past the right end, as a drag beyond the meter would give, is clamped to 1 before
    // or after the cube; unclamped it would be about 4.9.
    EXPECT_EQ(SidebarOutput::gainAt(1.7, false), 1) << "the meter never sets more than unity";
}

TEST_F(GraphWindowRulesTest, TheMuteButtonAndTheMasterMeterFollowRunAndMute) {
    struct Case {
        bool running, muted;
        QColor ring, glyph, tileSpeaker;
        bool meterOn;
    };
    // All four combinations of the two flags. Stopped wins over muted for the colours, so the
    // first two rows are alike. In the last row the glyph differs from the ring, which is why the
    // two are checked apart.
    for (const Case& c : {Case{false, false, Color::fwMuted(), Color::fwMuted(), Color::fwMuted(), false},
                          Case{false, true, Color::fwMuted(), Color::fwMuted(), Color::fwMuted(), false},
                          Case{true, true, Color::fwAlert(), Color::fwAlert(), Color::fwAlert(), false},
                          Case{true, false, Color::fwRun(), Color::fwPaper(), Color::fwRun(), true}}) {
        const auto look = SidebarOutput::muteLook(c.running, c.muted);
        EXPECT_EQ(look.ring, c.ring) << c.running << c.muted;
        EXPECT_EQ(look.glyph, c.glyph) << c.running << c.muted;
        // Symbol and tooltip depend on mute alone, so a stopped but muted output still shows the
        // slashed speaker.
        EXPECT_EQ(look.symbol, c.muted ? "speaker.slash.fill" : "speaker.wave.2.fill");
        EXPECT_EQ(look.tooltip, c.muted ? "Stumm — klick zum Aktivieren" : "Stummschalten");
        EXPECT_EQ(SidebarOutput::tileSpeakerColor(c.running, c.muted), c.tileSpeaker);
        const auto meter = SidebarOutput::masterMeter({.outputLevels = {0.5f, 0.25f}, .gain = 0.125f, .muted = c.muted, .running = c.running});
        EXPECT_EQ(meter.on, c.meterOn);
        // Both bars get the same scale although their levels differ (0.5 and 0.25), so it does not
        // come from the levels. The value 0.5 is the cube root of the gain 0.125, and mute takes
        // it to 0 whether or not the output runs.
        EXPECT_EQ(meter.colorScales, (std::vector<double>(2, c.muted ? 0.0 : 0.5)));
        // The line's colour follows running and ignores mute: running and muted still gives the
        // accent colour.
        EXPECT_EQ(*meter.lineColor, c.running ? Color::fwAccent() : Color::fwMuted());
        EXPECT_TRUE(meter.enabled) << "the gain is set also while stopped";
    }
    // Two bars: the first two output levels, else the whole output's level twice.
    EXPECT_EQ(SidebarOutput::meterLevels({0.1f}, 0.7f), (std::vector<float>{0.7f, 0.7f}));
    // With fewer than two output levels, none or one, the second argument fills both bars; a
    // single level is not paired with it.
    EXPECT_EQ(SidebarOutput::meterLevels({}, 0.3f), (std::vector<float>{0.3f, 0.3f}));
    EXPECT_EQ(SidebarOutput::meterLevels({0.1f, 0.2f, 0.3f, 0.4f}, 0.7f), (std::vector<float>{0.1f, 0.2f}));
    // Above unity the line's fraction is the gain itself, as in the percent text: 1.5 stays 1.5
    // and is not tapered to about 1.14. Users of this value must expect it to exceed 1.
    EXPECT_DOUBLE_EQ(SidebarOutput::masterMeter({.gain = 1.5f}).lineFracs.at(0), 1.5) << "drawn pinned, not changed";
}

TEST_F(GraphWindowRulesTest, ARowsBorderNameAndColourFollowItsState) {
    using DeviceRowRules::Border;
    const QColor white14 = Color::withOpacity(Qt::white, 0.14), white28 = Color::withOpacity(Qt::white, 0.28);
    // A selected stopped patch is told from the rows around it by more than its line's width.
    const QColor white60 = Color::withOpacity(Qt::white, 0.6), white75 = Color::withOpacity(Qt::white, 0.75);
    struct Case {
        bool dropTarget, selected, running, hovering;
        Border border;
    };
    // The rows go from the strongest state to the weakest: a drop target hides selection, and
    // selection hides the plain running border. Hovering raises the white's opacity, 0.6 to 0.75
    // when selected and 0.14 to 0.28 when running, and leaves the width as it was.
    for (const Case& c : {Case{true, true, true, false, {Color::fwBlue(), 2}},
                          Case{false, true, true, false, {Color::fwAccent(), 2}},
                          Case{false, true, false, false, {white60, 2}},
                          Case{false, true, false, true, {white75, 2}},
                          Case{false, false, true, false, {white14, 1.2}},
                          Case{false, false, true, true, {white28, 1.2}}})
        EXPECT_EQ(DeviceRowRules::border(c.dropTarget, c.selected, c.running, c.hovering), c.border)
            << c.dropTarget << c.selected << c.running << c.hovering;

    // A colour name without its own entry falls back to teal, so an unexpected stored name still
    // gives a usable colour.
    EXPECT_EQ(DeviceRowRules::patchColor("magenta"), DeviceRowRules::patchColor("teal"));
    EXPECT_EQ(DeviceRowRules::patchColor("teal"), QColor::fromRgbF(0.18f, 0.82f, 0.69f));
    EXPECT_EQ(DeviceRowRules::statusPill(true).text, "ACTIVE");
    EXPECT_EQ(DeviceRowRules::statusPill(false).text, "OFF");

    // White space is cut at both ends, line breaks included; the space inside "Chat Clean" further
    // down stays.
    EXPECT_EQ(DeviceRowRules::committedName(" Studio \n"), "Studio");
    EXPECT_EQ(DeviceRowRules::committedName(" \t "), std::nullopt) << "a blank name is not written";
    EXPECT_EQ(DeviceRowRules::committedName("Chat Clean"), "Chat Clean");
}

TEST_F(GraphWindowRulesTest, ARowDragMovesOnEveryEntryAndADragFromElsewhereMovesNothing) {
    const UUID a = UUID::random(), c = UUID::random();
    DeviceRowReorder reorder;
    EXPECT_FALSE(reorder.accepts(a.uuidString())) << "no row drag under way";
    reorder.begin(a);
    EXPECT_TRUE(reorder.accepts(a.uuidString()));
    EXPECT_FALSE(reorder.accepts(c.uuidString())) << "only the dragged patch's id";
    EXPECT_FALSE(reorder.accepts("hello"));
    // Entering a row returns the pair to move, dragged row first and entered row second, or
    // nothing when there is no move to make.
    EXPECT_EQ(reorder.enter(a), std::nullopt) << "its own row";
    EXPECT_EQ(reorder.enter(c), (std::pair{a, c}));
    EXPECT_EQ(reorder.targeted(), c);
    // Row a is not the current target, so its exit must not clear c. This matters when the enter
    // of a new row arrives before the exit of the old one.
    reorder.exit(a);
    EXPECT_EQ(reorder.targeted(), c) << "leaving another row keeps the target";
    reorder.exit(c);
    EXPECT_EQ(reorder.targeted(), std::nullopt);
    // The drop succeeds although no row is targeted any more: it depends on a drag being under
    // way, since the moves were already given out on entering.
    EXPECT_TRUE(reorder.drop());
    EXPECT_EQ(reorder.dragged(), std::nullopt);

    // A drag released outside the list is forgotten: the patch's id dragged in later moves nothing.
    reorder.begin(a);
    reorder.end();
    EXPECT_FALSE(reorder.accepts(a.uuidString()));
    EXPECT_EQ(reorder.enter(c), std::nullopt);
}

TEST_F(GraphWindowRulesTest, TheDuckingIndicatorsReadTheirBadge) {
    // The three keys cover the lookups below: the whole patch, an output with its "sink:" prefix,
    // and a bare source id. The number is the reduction in decibels, zero or negative.
    const LevelModel::Badges badges = {{"__patch__", {-12, "Mikro"}}, {"sink:spk", {0, "Mikro"}}, {"mic", {-60, "Headset"}}};
    const auto lowered = DuckIndicators::badge(badges, DuckIndicators::patchKey);
    EXPECT_EQ(DuckIndicators::pillKind(lowered), DuckIndicators::PillKind::reduction);
    // The minus here is the typographic sign U+2212, not a hyphen, so the text cannot come from
    // plain number formatting alone.
    EXPECT_EQ(DuckIndicators::pillText(*lowered), "⇣ −12 dB · Mikro");
    EXPECT_EQ(DuckIndicators::pillTooltip(*lowered), "Wird gerade von Mikro abgesenkt");
    // A badge at 0 dB is idle, not hidden: the pill stays and names who would lower the output.
    // Hidden is the result for a key with no badge, as with "other" below.
    const auto idle = DuckIndicators::badge(badges, DuckIndicators::sinkKey("spk"));
    EXPECT_EQ(DuckIndicators::pillKind(idle), DuckIndicators::PillKind::idle);
    EXPECT_EQ(DuckIndicators::pillTooltip(*idle), "Wird abgesenkt, wenn Mikro spricht");
    EXPECT_FALSE(DuckIndicators::isLowering(idle));
    EXPECT_EQ(DuckIndicators::pillKind(DuckIndicators::badge(badges, "other")), DuckIndicators::PillKind::hidden);
    EXPECT_EQ(DuckIndicators::pillText({-1, "M"}), "⇣ −1 dB · M");

    // The bar is full at 30 dB of reduction: -15 gives 15 / 30 = 0.5, and the -60 of "mic" would
    // give 2 but is held at 1. No badge gives an empty bar.
    EXPECT_DOUBLE_EQ(DuckIndicators::barFraction(DuckBadge{-15, ""}), 0.5);
    EXPECT_DOUBLE_EQ(DuckIndicators::barFraction(DuckBadge{-30, ""}), 1);
    EXPECT_DOUBLE_EQ(DuckIndicators::barFraction(DuckIndicators::badge(badges, "mic")), 1);
    EXPECT_DOUBLE_EQ(DuckIndicators::barFraction(std::nullopt), 0);
}

TEST_F(GraphWindowRulesTest, TheScenarioSheetSavesOnlyANamedScenario) {
    EXPECT_EQ(ScenarioViews::trimmedName("  Abend\t"), "Abend");
    // Whether a name can be saved is judged after trimming, so tabs and spaces alone do not count,
    // while " x" does.
    EXPECT_FALSE(ScenarioViews::canSave(" \t "));
    EXPECT_TRUE(ScenarioViews::canSave(" x"));
    EXPECT_EQ(ScenarioViews::sheetTexts(false).title, "Neue Szene");
    // The flag tells renaming from creating; the hint belongs to creating and is absent when an
    // existing scenario is renamed.
    EXPECT_TRUE(ScenarioViews::sheetTexts(false).hint);
    EXPECT_EQ(ScenarioViews::sheetTexts(false).confirm, "Aufnehmen");
    EXPECT_EQ(ScenarioViews::sheetTexts(true).title, "Szene umbenennen");
    EXPECT_FALSE(ScenarioViews::sheetTexts(true).hint);
    EXPECT_EQ(ScenarioViews::sheetTexts(true).confirm, "Sichern");
    EXPECT_EQ(ScenarioViews::rowTooltip("Abend"), "Umschalten auf Abend");
    EXPECT_EQ(ScenarioViews::activeCaption(false), "aktiv · speichert automatisch");
    EXPECT_EQ(ScenarioViews::activeCaption(true), "aktiv · speichert nicht");
}

TEST_F(GraphWindowRulesTest, TheTitleBarCountsRunningPatchesAndTheSidebarStaysInItsRange) {
    EXPECT_EQ(GraphWindow::statusText(0), "Gestoppt");
    EXPECT_EQ(GraphWindow::statusText(1), "1 Gerät läuft");
    EXPECT_EQ(GraphWindow::statusText(3), "3 Geräte laufen");
    EXPECT_EQ(GraphWindow::statusDotColor(0), QColor::fromRgbF(0.3f, 0.3f, 0.3f));
    EXPECT_EQ(GraphWindow::statusDotColor(2), Color::fwAccent());
    // The width is held between 180 and 400, both ends checked from outside, and a value within
    // passes unchanged.
    EXPECT_EQ(GraphWindow::clampedSidebarWidth(20), 180);
    EXPECT_EQ(GraphWindow::clampedSidebarWidth(900), 400);
    EXPECT_EQ(GraphWindow::clampedSidebarWidth(300), 300);

    const auto raw = GraphWindow::transportLook(true, true);
    EXPECT_EQ(raw.text, "Roh");
    EXPECT_EQ(raw.symbol, "a.circle.fill");
    const auto clean = GraphWindow::transportLook(false, false);
    EXPECT_EQ(clean.text, "Clean");
    EXPECT_FALSE(clean.enabled);
    EXPECT_DOUBLE_EQ(clean.opacity, 0.4);
}

TEST_F(GraphWindowRulesTest, ThePaneReadsItsSettingsAndChoosesItsNotice) {
    EXPECT_EQ(GraphWindow::migratedViewMode("cables"), "vertical");
    EXPECT_EQ(GraphWindow::migratedViewMode("focus"), "vertical");
    // Old mode names are matched exactly, and no value means there is nothing to rewrite. "Matrix"
    // with a capital is therefore neither migrated nor recognised: it falls to the vertical flow
    // in the next check, as a missing setting does.
    EXPECT_EQ(GraphWindow::migratedViewMode("Matrix"), std::nullopt);
    EXPECT_EQ(GraphWindow::graphContent("Matrix"), GraphWindow::GraphContent::verticalFlow);
    EXPECT_EQ(GraphWindow::graphContent("matrix"), GraphWindow::GraphContent::matrix);
    EXPECT_EQ(GraphWindow::graphContent("horizontal"), GraphWindow::GraphContent::horizontalFlow);
    EXPECT_EQ(GraphWindow::graphContent(std::nullopt), GraphWindow::GraphContent::verticalFlow);
    // The first argument picks which of the two settings counts: false takes the last one, true
    // the middle one. The comparison is case sensitive, so "Minimal" does not count as minimal.
    EXPECT_TRUE(GraphWindow::isMinimalDensity(false, "full", "minimal"));
    EXPECT_FALSE(GraphWindow::isMinimalDensity(true, "full", "minimal")) << "the lock decides";
    EXPECT_FALSE(GraphWindow::isMinimalDensity(false, std::nullopt, "Minimal"));

    // Error, warning and sample rate are all given, and the error wins. A warning offers its
    // action only along with a rate, and a rate alone gives no notice.
    const auto error = GraphWindow::notice("Kaputt", "Achtung", 48000);
    EXPECT_EQ(error->text, "Kaputt");
    EXPECT_EQ(error->color, Color::fwAlert());
    EXPECT_EQ(error->actionLabel, std::nullopt) << "an error never offers the fix";
    const auto warning = GraphWindow::notice(std::nullopt, "Achtung", 48000.7);
    EXPECT_EQ(warning->symbol, "exclamationmark.triangle.fill");
    // The rate is cut to whole hertz, not rounded: 48000.7 becomes 48000, where rounding would
    // give 48001.
    EXPECT_EQ(warning->actionLabel, "Alle auf 48000 Hz stellen");
    EXPECT_EQ(GraphWindow::notice(std::nullopt, "Achtung", std::nullopt)->actionLabel, std::nullopt);
    EXPECT_EQ(GraphWindow::notice(std::nullopt, std::nullopt, 48000), std::nullopt);
}

TEST_F(GraphWindowRulesTest, TheSaveNoticeNamesEveryFailingFileGroupedByReason) {
    const std::string full = "Kein Speicherplatz auf dem Gerät";
    const std::string denied = "Keine Berechtigung";
    // The map sorts by file name, whatever order the failures are written in. Files with the same
    // reason share one group, and groups stand in the order of their first file: defaults.json
    // comes before devices.json, though sorting by reason would put "Kein Speicherplatz" first. An
    // empty reason also drops the colon.
    const struct {
        std::map<std::string, std::string> failures;
        const char* text;
    } cases[] = {
        {{{"devices.json", full}}, "Änderungen werden nicht gespeichert — devices.json: Kein Speicherplatz auf dem Gerät"},
        {{{"scenarios.json", full}, {"devices.json", full}},
         "Änderungen werden nicht gespeichert — devices.json, scenarios.json: Kein Speicherplatz auf dem Gerät"},
        {{{"scenarios.json", full}, {"defaults.json", denied}, {"devices.json", full}},
         "Änderungen werden nicht gespeichert — defaults.json: Keine Berechtigung · devices.json, scenarios.json: "
         "Kein Speicherplatz auf dem Gerät"},
        {{{"devices.json", ""}}, "Änderungen werden nicht gespeichert — devices.json"},
    };
    for (const auto& c : cases) {
        const auto notice = GraphWindow::saveNotice(c.failures);
        // Ends the test on a missing notice, since the lines below dereference it.
        ASSERT_TRUE(notice) << c.text;
        EXPECT_EQ(notice->text, c.text);
        EXPECT_EQ(notice->color, Color::fwAlert());
        EXPECT_EQ(notice->actionLabel, std::nullopt);
    }
    EXPECT_EQ(GraphWindow::saveNotice({}), std::nullopt) << "nothing while every file is stored";
}

TEST_F(GraphWindowRulesTest, TheInspectorTogglesAndTakesItsWidth) {
    const UUID chain = UUID::random(), slot = UUID::random(), first = UUID::random();
    using Selection = ElementRef;
    EXPECT_EQ(GraphWindow::inspectorWidth(Selection::route(chain), 0, false, 2000), 440);
    EXPECT_EQ(GraphWindow::inspectorWidth(Selection::chain(chain), 500, false, 2000), 723);
    EXPECT_EQ(GraphWindow::inspectorWidth(Selection::chain(chain), 500, true, 2000), 620);
    // The last argument limits the width: 600 leaves 552, which is 48 less. With 300 the same sum
    // gives 252, below the least width, so 320 is returned even though it is more than the space
    // given.
    EXPECT_EQ(GraphWindow::inspectorWidth(Selection::chain(chain), 500, false, 600), 552);
    EXPECT_EQ(GraphWindow::inspectorWidth(Selection::chain(chain), 500, false, 300), 320);
    EXPECT_EQ(GraphWindow::inspectorIdentity(Selection::lane(2)), "channel.2");
    EXPECT_EQ(GraphWindow::inspectorIdentity(Selection::chain(chain)), "chain." + chain.uuidString());

    GraphWindow::InspectorState state{Selection::chain(chain), slot};
    // Selecting something that is not a chain clears the open slot, so no slot id outlives the
    // kind of selection it belongs to.
    EXPECT_EQ(GraphWindow::selectInspector(state, Selection::source("mic")), (GraphWindow::InspectorState{Selection::source("mic"), std::nullopt}));
    EXPECT_EQ(GraphWindow::selectInspector(state, Selection::chain(chain)), GraphWindow::InspectorState{}) << "a second click closes";
    const UUID other = UUID::random();
    EXPECT_EQ(GraphWindow::selectInspector(state, Selection::chain(other)).drawerSlotID, slot) << "a chain keeps the slot";
    // Starting from an empty state, the slot handed in becomes the open one; with none handed in,
    // the drawer stays closed.
    EXPECT_EQ(GraphWindow::openFromMatrix({}, Selection::chain(chain), first).drawerSlotID, first);
    EXPECT_EQ(GraphWindow::openFromMatrix({}, Selection::chain(chain), std::nullopt).drawerSlotID, std::nullopt);

    const auto items = GraphWindow::sampleRateItems({44100, 48000}, 47999.6);
    // The size must hold before items 0 and 1 are read.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].text, "48000 Hz");
    EXPECT_FALSE(items[0].current);
    // The current rate need not match exactly: 47999.6 still marks 48000, as a device may report a
    // fractional rate. An empty list of rates gives no items, even when a current rate is known.
    EXPECT_TRUE(items[1].current);
    EXPECT_TRUE(GraphWindow::sampleRateItems({}, 48000).empty());
}

}  // namespace
}  // namespace fw
