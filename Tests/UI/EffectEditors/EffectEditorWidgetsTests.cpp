// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <algorithm>
#include <cmath>

#include "App/EffectEditors/AUEditor.hpp"
#include "App/Support/GraphStoreFixture.hpp"
#include "App/EffectEditors/AUPresetStore.hpp"
#include "App/PatchModel/CuratedFilter.hpp"
#include "AudioEngine/AudioUnitNode.hpp"
#include "AudioUnits/AUParameterTree.hpp"
#include "AudioUnits/Effects/NBandEQUnit.hpp"
#include "AudioUnits/Effects/PlatformEffectUnits.hpp"
#include "Support/AudioUnits/EditableUnit.hpp"
#include "UI/EffectEditors/CuratedMacroPanel.hpp"
#include "UI/EffectEditors/DrawerControls.hpp"
#include "UI/EffectEditors/EditorWindows.hpp"
#include "UI/EffectEditors/FilterInlineEditor.hpp"
#include "UI/EffectEditors/GenericParametersView.hpp"
#include "UI/EffectEditors/UnitViewHost.hpp"
#include "Foundation/FileIO.hpp"
#include "Foundation/Paths.hpp"
#include "UI/Support/UITest.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

using test::EditableUnit;
using test::parameterInfo;

// The addresses skip 3, so a row's index and its parameter's address part ways from the fourth
// entry on: row 3 is address 4. "Locked" has equal bounds, a range with nothing to move.
std::vector<AUParameterInfo> dynamicsParameters() {
    return {parameterInfo(0, "Threshold", -40, 20, "dB"), parameterInfo(1, "Head Room", 0.1f, 40, "dB"),
            parameterInfo(2, "Expansion Ratio", 1, 50), parameterInfo(4, "Attack Time", 0.0001f, 0.2f, "s"),
            parameterInfo(5, "Release Time", 0.01f, 3, "s"), parameterInfo(6, "Master Gain", -40, 40, "dB"),
            parameterInfo(7, "Locked", 0, 0)};
}

// A unit and the node wrapping it, both shared with the test so that it can drive the unit while
// an editor holds the node. The unit must stay declared before the node: members are built in
// declaration order, and the node is made from the finished unit.
struct Unit {
    explicit Unit(std::vector<AUParameterInfo> parameters = dynamicsParameters())
        : unit(std::make_shared<EditableUnit>(AudioComponentDescription{fourCC("aufx"), fourCC("dcmp"), fourCC("appl")},
                                              std::move(parameters))),
          node(std::make_shared<AudioUnitNode>(unit)) {}
    std::shared_ptr<EditableUnit> unit;
    std::shared_ptr<AudioUnitNode> node;
};

// Children without a palette of their own inherit these colours, so the labels in a screenshot are
// drawn in the paper colour on the stage colour. The palette is edited as a copy and takes effect
// only with setPalette.
void dark(QWidget& widget) {
    widget.setAutoFillBackground(true);
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, Color::fwStage());
    palette.setColor(QPalette::WindowText, Color::fwPaper());
    widget.setPalette(palette);
}

// The editor of a dynamics unit on a shown page.
struct ShownEditor {
    // No view is delivered here, so tests built on this use the editor for its preset functions
    // and messages, not for its body.
    ShownEditor() : editor(new FilterInlineEditor({u.node, "Dynamik", [](bool) {}, {}, 260.0, nullptr}, &page)) {
        page.resize(544, 324);
        page.show();
        test::settle();
    }
    // The order of the members matters. The editor's initialiser uses both the unit and the page,
    // and on destruction the page goes first and deletes the editor as its child while the unit's
    // node still exists.
    Unit u;
    QWidget page;
    FilterInlineEditor* editor;
};

// The warnings shown over `editor` so far, closed once read.
QStringList warningsShown(QWidget& editor) {
    // A save or export reports its failure only after its queue has run, so pending work has to
    // finish before the boxes are collected.
    test::settle();
    QStringList texts;
    for (QMessageBox* box : editor.findChildren<QMessageBox*>()) {
        texts << box->text();
        box->close();
    }
    // findChildren also returns closed boxes that still exist. Letting their deletion run here
    // means the next call starts from none and does not report the same text twice.
    test::settle();
    return texts;
}

class EffectEditorWidgets : public test::UITest {
protected:
    // The window registry is shared by the whole process, so a window left open would be counted
    // by the next test. This runs after the test body's locals are gone, also when an ASSERT ended
    // the body early.
    ~EffectEditorWidgets() override {
        for (auto* window : EditorWindows::shared().windows()) window->close();
        test::settle();
    }
};

TEST_F(EffectEditorWidgets, GenericSlidersShowAndWriteEveryParameter) {
    Unit u({parameterInfo(0, "Gain", -96, 24, "dB"), parameterInfo(1, "Flat", 0, 0)});
    // Set before the view is built, so the first text checked proves that the rows start from the
    // unit's values and not from a default.
    u.unit->parameterTree()->parameterWithAddress(0)->setValue(-6);
    GenericParametersView view(u.unit);
    view.show();
    test::settle();
    ASSERT_EQ(view.rows().size(), 2u);
    EXPECT_GE(view.width(), 340);
    EXPECT_GE(view.height(), 220);
    // This reference is used through all the changes below, so the rows have to be updated in
    // place; rebuilding them on a change would leave it dangling.
    const auto& gain = view.rows()[0];
    EXPECT_EQ(gain.value->text(), QStringLiteral("-6.00 dB"));
    ASSERT_NE(gain.slider, nullptr);
    // setValue emits the slider's change signal just as a drag does. The top position has to reach
    // the parameter as its upper bound, 24, and come back as the text.
    gain.slider->setValue(gain.slider->maximum());
    EXPECT_EQ(u.unit->parameterTree()->parameterWithAddress(0)->value(), 24.0f);
    EXPECT_EQ(gain.value->text(), QStringLiteral("24.00 dB"));
    // With minimum and maximum both 0 there is no range to slide over, so the row has only its
    // text, without a suffix because the parameter names no unit.
    EXPECT_EQ(view.rows()[1].slider, nullptr);
    EXPECT_EQ(view.rows()[1].value->text(), QStringLiteral("0.00"));

    // Changed elsewhere while the view is shown (another editor of the unit, a preset loaded, a scene), the
    // rows follow at once.
    u.unit->parameterTree()->parameterWithAddress(0)->setValue(-12);
    EXPECT_EQ(gain.value->text(), QStringLiteral("-12.00 dB"));
    // The expected position comes from the view's own rule instead of a fixed number, so the
    // slider's resolution is free to change.
    EXPECT_EQ(gain.slider->value(), EffectEditorRules::sliderPosition(-12, -96, 24));
    // A second unit with the same parameters supplies a state holding -30. The change then arrives
    // through setFullState, as when a preset is loaded, and not through a single parameter's
    // setValue.
    Unit preset({parameterInfo(0, "Gain", -96, 24, "dB"), parameterInfo(1, "Flat", 0, 0)});
    preset.unit->parameterTree()->parameterWithAddress(0)->setValue(-30);
    u.unit->setFullState(preset.unit->fullState());
    EXPECT_EQ(gain.value->text(), QStringLiteral("-30.00 dB"));
    EXPECT_EQ(gain.slider->value(), EffectEditorRules::sliderPosition(-30, -96, 24));

    // The empty list has to be passed explicitly: a Unit built without arguments gets the seven
    // dynamics parameters.
    Unit bare(std::vector<AUParameterInfo>{});
    GenericParametersView empty(bare.unit);
    empty.show();
    test::settle();
    EXPECT_TRUE(empty.rows().empty());
    EXPECT_FALSE(empty.widget()->findChildren<QLabel*>().isEmpty());
    EXPECT_EQ(empty.widget()->findChildren<QLabel*>().front()->text(),
              QStringLiteral("Dieses Plugin bietet keine einstellbaren Parameter."));
}

TEST_F(EffectEditorWidgets, OpensOneWindowPerUnitAndClosesTheWindowsOfRemovedUnits) {
    Unit first, second;
    // The pointers are only compared for identity, which shows which units' windows closed and in
    // what order.
    std::vector<AudioUnitNode*> closed;
    auto connection = QObject::connect(&EditorWindows::shared(), &EditorWindows::windowDidClose,
                                       [&](AudioUnitNode* unit) { closed.push_back(unit); });
    EditorWindows::shared().open(first.node, "Dynamik");
    // Delivering a null controller says that the unit has no view of its own; the window then
    // falls back to the generic sliders, as checked below.
    first.unit->deliverView(nullptr);
    test::settle();
    EditorWindows::shared().open(first.node, "Dynamik");
    EXPECT_EQ(first.unit->viewRequests, 1);  // the open window came to the front
    EditorWindows::shared().open(second.node, "Zweite");
    second.unit->deliverView(nullptr);
    test::settle();
    ASSERT_EQ(EditorWindows::shared().windows().size(), 2u);
    EditorWindow* window = EditorWindows::shared().windows().front();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Dynamik"));
    EXPECT_NE(dynamic_cast<GenericParametersView*>(window->view()), nullptr);
    test::saveScreenshot(*window, "effect-editor-window");

    // The stores close through the shared editor; units without a window are passed over.
    AUEditor::shared().close({Unit().node});
    EXPECT_EQ(EditorWindows::shared().windows().size(), 2u);
    EXPECT_TRUE(closed.empty());
    AUEditor::shared().close({first.node});
    test::settle();
    EXPECT_EQ(closed, std::vector{first.node.get()});
    ASSERT_EQ(EditorWindows::shared().windows().size(), 1u);
    // Closing the window directly, as a user does, has to report its unit through the same signal,
    // here without waiting for the event loop.
    EditorWindows::shared().windows().front()->close();
    EXPECT_EQ(closed, (std::vector{first.node.get(), second.node.get()}));
    // The lambda writes to a local vector, and the fixture's destructor may still close windows
    // after that vector is gone, so the connection has to end here.
    QObject::disconnect(connection);
}

TEST_F(EffectEditorWidgets, TheDrawerGivesItsViewToTheWindowAndTakesItBack) {
    Unit u;
    auto* own = new QLabel(QStringLiteral("Eigener Editor"));
    // The size the label has before anything lays it out is the one expected later as the
    // controller's preferred size and as the size of the window, although the drawer has stretched
    // the label in between.
    own->resize(500, 300);
    auto controller = std::make_shared<WidgetViewController>("PlugInView", own);
    // The missing height and the null filter leave the body to the unit's own view; other tests
    // pass a fixed height such as 260 or a curated filter here.
    FilterInlineEditor editor({u.node, "Eigen", [](bool) {}, {}, std::nullopt, nullptr});
    editor.resize(640, 400);
    editor.show();
    u.unit->deliverView(controller);
    test::settle();
    ASSERT_NE(editor.host(), nullptr);
    EXPECT_TRUE(editor.host()->showsView());
    EXPECT_EQ(controller->preferredContentSize(), (AUViewController::Size{500, 300}));
    EXPECT_EQ(editor.desiredWidth(), 620);

    EditorWindows::shared().open(u.node, "Eigen");  // served from the cache at once
    ASSERT_EQ(EditorWindows::shared().windows().size(), 1u);
    EditorWindow* window = EditorWindows::shared().windows().front();
    // A widget can have only one parent, so showing the same label in the window necessarily takes
    // it out of the drawer.
    EXPECT_EQ(window->view(), own);
    EXPECT_EQ(window->size(), QSize(500, 300));
    EXPECT_FALSE(editor.host()->showsView());
    editor.host()->reclaim();
    EXPECT_FALSE(editor.host()->showsView());  // never taken from the open window

    // Another unit's window leaves this editor alone.
    Unit other;
    EditorWindows::shared().open(other.node, "Andere");
    other.unit->deliverView(nullptr);
    test::settle();
    EditorWindows::shared().close({other.node});
    EXPECT_EQ(editor.reclaimTick(), 0);

    window->close();
    test::settle();
    // The tick counts the times the drawer was told to take its view back: still 0 after the other
    // unit's window closed, 1 after this one.
    EXPECT_EQ(editor.reclaimTick(), 1);
    EXPECT_TRUE(editor.host()->showsView());
    // A scroll area holds its content as a child of the viewport, so that is the parent to expect
    // once the view is back.
    EXPECT_EQ(own->parentWidget(), editor.host()->viewport());
}

// The hosted view gets the larger of the given height and the visible one: 100 in a 300 high host
// becomes 300, while 1000 stays 1000 and is scrolled.
TEST_F(EffectEditorWidgets, HostedViewSpansTheVisibleWidthAndOutlivesItsHost) {
    auto* view = new QWidget;
    auto controller = std::make_shared<WidgetViewController>("V", view);
    {
        UnitViewHost host(view, 100);
        host.resize(400, 300);
        host.show();
        test::settle();
        EXPECT_EQ(view->size(), QSize(400, 300));  // stretched to the visible height
    }
    // A Qt parent deletes its children, so the host has to let go of the view before it is
    // destroyed. The raw pointer is used again for the second host.
    ASSERT_NE(controller->view(), nullptr);  // the host only borrowed it
    UnitViewHost tall(view, 1000);
    tall.resize(400, 300);
    tall.show();
    test::settle();
    EXPECT_EQ(view->height(), 1000);
    // Only an upper bound, since a vertical scroll bar may take part of the 400 once the content
    // is taller than the host.
    EXPECT_LE(view->width(), 400);
}

TEST_F(EffectEditorWidgets, ABButtonHoldsWhilePressedAndReleasesWhenTheEditorGoes) {
    Unit u;
    // Declared before the editor because the editor's destruction still calls back into this
    // vector.
    std::vector<bool> calls;
    // The Inputs type is spelled out because make_unique cannot forward a bare braced list.
    // Without a parent, the editor is destroyed by the reset below.
    auto editor = std::make_unique<FilterInlineEditor>(
        FilterInlineEditor::Inputs{u.node, "Dynamik", [&](bool held) { calls.push_back(held); }, {}, 300.0, nullptr});
    editor->show();
    test::settle();
    ABButton* ab = editor->abButton();
    QTest::mousePress(ab, Qt::LeftButton, {}, QPoint(20, 13));
    QTest::mouseMove(ab, QPoint(30, 10));
    QTest::mouseMove(ab, QPoint(300, 200));
    // Moving the pointer, even off the button, neither repeats the call nor ends the hold; only
    // the release does.
    EXPECT_EQ(calls, std::vector<bool>{true});
    QTest::mouseRelease(ab, Qt::LeftButton, {}, QPoint(300, 200));  // released outside the button
    EXPECT_EQ(calls, (std::vector<bool>{true, false}));

    QTest::mousePress(ab, Qt::LeftButton, {}, QPoint(20, 13));
    editor.reset();  // the slot went away while the button was held
    // Every true needs exactly one false after it. Without the one sent on destruction, the
    // receiver would stay in the held state with no button left to release it.
    EXPECT_EQ(calls, (std::vector<bool>{true, false, true, false}));
}

// A macro running from 0 to 1 over the lower half of a 0 to 100 parameter: 1 writes 50, and a
// stored 12.5 reads back as 12.5 / 50 = 0.25, shown as "25 %".
CuratedFilter roomFilter() {
    CuratedFilter filter{};
    filter.id = "fw.room";
    filter.hint = "Mehr Raum um die Stimme, ohne dass sie verschwimmt.";
    filter.macro.label = "Raum";
    filter.macro.apply = [](double x) { return CuratedFilter::ParameterValues{{0, static_cast<AUValue>(x * 50)}}; };
    filter.macro.readAddress = 0;
    // The parameter can be set above what the macro writes, so 80 would give 1.6 without the clamp
    // and gives 1 with it.
    filter.macro.readBack = [](AUValue value) { return std::clamp(static_cast<double>(value) / 50, 0.0, 1.0); };
    // Rounding comes before the cast because 0.29 * 100 is slightly below 29 in floating point,
    // and the cast alone would show 28.
    filter.macro.display = [](double x) { return std::to_string(static_cast<int>(std::lround(x * 100))) + " %"; };
    return filter;
}

TEST_F(EffectEditorWidgets, CuratedSlotShowsItsKnobAtOnce) {
    Unit u({parameterInfo(0, "Mix", 0, 100, "%")});
    u.unit->parameterTree()->parameterWithAddress(0)->setValue(12.5f);
    // Declared before the page because the editor is handed only a pointer to it, and the page
    // deletes the editor when it is destroyed first.
    const CuratedFilter filter = roomFilter();
    QWidget page;
    dark(page);
    auto* editor = new FilterInlineEditor({u.node, "Raum", [](bool) {}, {}, std::nullopt, &filter}, &page);
    editor->setGeometry(12, 12, 420, 130);
    page.resize(444, 154);
    page.show();
    test::settle();
    auto* panel = dynamic_cast<CuratedMacroPanel*>(editor->body());
    ASSERT_NE(panel, nullptr);
    // The panel is built from the filter's description alone, so the unit is never asked for a
    // view and there is nothing to wait for.
    EXPECT_EQ(u.unit->viewRequests, 0);
    EXPECT_EQ(panel->macroValue(), 0.25);
    EXPECT_EQ(panel->row()->valueLabel()->text(), QStringLiteral("25 %"));
    panel->knob()->setValue(panel->knob()->maximum());
    // The top of the knob is the macro's 1, which writes 50, not the parameter's own maximum of
    // 100.
    EXPECT_EQ(u.unit->parameterTree()->parameterWithAddress(0)->value(), 50);
    EXPECT_EQ(panel->row()->valueLabel()->text(), QStringLiteral("100 %"));
    test::saveScreenshot(page, "effect-editor-curated");

    // Changed elsewhere while shown (a preset, the control API), the knob follows at once.
    u.unit->parameterTree()->parameterWithAddress(0)->setValue(20);
    EXPECT_EQ(panel->macroValue(), 0.4);
    // 20 / 50 = 0.4, two fifths of the knob's travel. Multiplying first matters, since 2 / 5 alone
    // is 0 in integers.
    EXPECT_EQ(panel->knob()->value(), panel->knob()->maximum() * 2 / 5);
    EXPECT_EQ(panel->row()->valueLabel()->text(), QStringLiteral("40 %"));
}

// A unit without the parameter the knob reads back: the knob stays where it was moved to, also when the
// panel comes on screen again.
TEST_F(EffectEditorWidgets, CuratedKnobKeepsItsPlaceWhenTheUnitCannotTellIt) {
    // The only address is 1 while the filter reads back address 0, so the panel has no value in
    // the unit to follow.
    Unit u({parameterInfo(1, "Size", 0, 1)});
    const CuratedFilter filter = roomFilter();
    CuratedMacroPanel panel(u.unit, filter);
    panel.show();
    test::settle();
    EXPECT_EQ(panel.macroValue(), 0);
    panel.knob()->setValue(panel.knob()->maximum() * 3 / 5);
    // Hiding and showing gives the panel a reason to read the unit again; finding no value must
    // not put the knob back to 0.
    panel.hide();
    panel.show();
    test::settle();
    EXPECT_EQ(panel.macroValue(), 0.6);
    EXPECT_EQ(panel.knob()->value(), panel.knob()->maximum() * 3 / 5);
    EXPECT_EQ(panel.row()->valueLabel()->text(), QStringLiteral("60 %"));
}

TEST_F(EffectEditorWidgets, InlineEditorListsTemplatesAndSavesPresets) {
    Unit u;
    // Set before the editor is built, so the factory preset is there whenever the menu is put
    // together.
    u.unit->factory = {{0, "Werk 1"}};
    QWidget page;
    dark(page);
    auto* editor = new FilterInlineEditor({u.node, "Dynamik", [](bool) {}, {}, 260.0, nullptr}, &page);
    editor->setGeometry(12, 12, 520, 300);
    page.resize(544, 324);
    page.show();
    u.unit->deliverView(nullptr);
    test::settle();
    auto* sliders = dynamic_cast<GenericParametersView*>(editor->host()->widget());
    ASSERT_NE(sliders, nullptr);
    EXPECT_GE(editor->host()->height(), 260);  // the fixed height is the least it gets
    // The sliders are sized by the same rules as a plug-in's own view, by all their rows: the host scrolls
    // them, and they do not scroll inside it as well.
    EXPECT_GE(editor->host()->contentHeight(), sliders->rowsHeight());
    EXPECT_EQ(sliders->verticalScrollBar()->maximum(), 0);
    test::saveScreenshot(page, "effect-editor-inline-sliders");

    // The menu is rebuilt on each call, so the titles reflect the presets stored at that moment
    // and not those of an earlier build.
    auto titles = [&] {
        editor->rebuildPresetMenu();
        QStringList texts;
        for (QAction* action : editor->presetMenu()->actions()) texts << action->text();
        return texts;
    };
    const QStringList before = titles();
    EXPECT_TRUE(before.contains(QStringLiteral("Vorlagen")));
    EXPECT_TRUE(before.contains(QStringLiteral("Sanft ausgleichen")));
    EXPECT_TRUE(before.contains(QStringLiteral("Werk 1")));
    // The section for the user's own presets and the entry for deleting them appear only once
    // there is a preset to list.
    EXPECT_FALSE(before.contains(QStringLiteral("Meine Presets")));
    EXPECT_FALSE(before.contains(QStringLiteral("Preset löschen")));

    // Spaces alone leave no name after trimming, and "../Flucht" would lead out of the preset
    // folder. Both are refused at once and nothing is stored.
    EXPECT_FALSE(editor->saveFromDialog(QStringLiteral("   ")));
    EXPECT_FALSE(editor->saveFromDialog(QStringLiteral("../Flucht")));
    EXPECT_TRUE(editor->userPresets().empty());
    // The surrounding spaces are dropped, so the preset is listed as "Sprecher". The return value
    // says only that the name was accepted; the write follows on the queue.
    EXPECT_TRUE(editor->saveFromDialog(QStringLiteral(" Sprecher ")));
    test::settle();  // the preset is written on the save queue
    EXPECT_EQ(editor->userPresets(), std::vector<std::string>{"Sprecher"});
    const QStringList after = titles();
    EXPECT_TRUE(after.contains(QStringLiteral("Meine Presets")));
    EXPECT_TRUE(after.contains(QStringLiteral("Preset löschen")));
    EXPECT_TRUE(after.contains(QStringLiteral("Preset-Ordner im Dateimanager")));

    QMenu* menu = editor->presetMenu();
    menu->popup(editor->mapToGlobal(QPoint(0, 30)));
    test::settle();
    test::saveScreenshot(*menu, "effect-editor-preset-menu");
    menu->close();

    // A dropped preset file is imported under its name.
    u.unit->parameterTree()->parameterWithAddress(0)->setValue(-33);
    const auto file = Paths::applicationSupport() / "Laut.ferropreset";
    AUPresetStore::exportPreset(file, *u.unit, {});
    // Set back to 0 so that the -33 found after the import can only come from the file, which has
    // to hold the value from the time of the export call.
    u.unit->parameterTree()->parameterWithAddress(0)->setValue(0);
    test::settle();
    editor->importFile(QString::fromStdString(file.string()));
    test::settle();  // read and kept on the save queue
    EXPECT_EQ(u.unit->parameterTree()->parameterWithAddress(0)->value(), -33);
    // The name is the file's name without its extension, and the imported preset is listed ahead
    // of the one saved earlier.
    EXPECT_EQ(editor->userPresets(), (std::vector<std::string>{"Laut", "Sprecher"}));
}

TEST_F(EffectEditorWidgets, APresetThatIsNotSavedSaysWhyAndKeepsItsName) {
    ShownEditor shown;
    FilterInlineEditor* editor = shown.editor;
    Unit& u = shown.u;
    const auto told = [&] { return warningsShown(*editor); };

    // A name longer than a file name can be is refused at once.
    EXPECT_FALSE(editor->saveFromDialog(QString(300, QLatin1Char('a'))));
    EXPECT_EQ(told(), QStringList{QStringLiteral("Dieser Preset-Name ist zu lang für einen Dateinamen — bitte kürzen.")});

    // A write that fails says so once it has been tried; the dialog offers the name again.
    const auto folder = AUPresetStore::directory(*u.unit);
    // Only the parent is created, so that a plain file can take the place of the preset folder
    // itself. The save then has nowhere to put its preset and fails on a real file system error.
    std::filesystem::create_directories(folder.parent_path());
    FileIO::writeAtomically(folder, std::string_view("kein Ordner"));
    EXPECT_TRUE(editor->saveFromDialog(QStringLiteral("Sprecher")));
    test::settle();
    // The box is fetched before the warnings are read, because reading them closes it and the
    // screenshot needs it open.
    QMessageBox* box = editor->findChild<QMessageBox*>();
    ASSERT_NE(box, nullptr);
    test::saveScreenshot(*box, "effect-editor-preset-not-saved");
    EXPECT_EQ(told(), QStringList{QStringLiteral("Das Preset „Sprecher“ wurde nicht gespeichert — Ein Teil des Pfads ist kein Ordner.")});
    EXPECT_TRUE(editor->userPresets().empty());
    // With the obstacle gone, only the name kept from the failed attempt is left to check.
    std::filesystem::remove(folder);
    editor->rebuildPresetMenu();
    QInputDialog* dialog = nullptr;
    for (QAction* action : editor->presetMenu()->actions())
        if (action->text() == QStringLiteral("Aktuellen Zustand speichern …")) action->trigger();
    // trigger() has to return with the dialog still open for it to be found here; one run with
    // exec() would hold up the test until somebody closed it.
    dialog = editor->findChild<QInputDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->textValue(), QStringLiteral("Sprecher"));
    dialog->reject();
}

TEST_F(EffectEditorWidgets, APresetThatIsNotExportedSaysWhyAndChangesNothing) {
    ShownEditor shown;
    FilterInlineEditor* editor = shown.editor;
    Unit& u = shown.u;
    // Saved through the store directly, so the file can be read on the next line without settling.
    // Its bytes are the reference for both exports below.
    ASSERT_TRUE(AUPresetStore::save("Sprecher", *u.unit));
    const auto presets = FileIO::read(AUPresetStore::directory(*u.unit) / "Sprecher.plist");

    // A file stands where the chosen folder should be: the export says so once it has been tried.
    const auto notAFolder = Paths::applicationSupport() / "Notizen";
    FileIO::writeAtomically(notAFolder, std::string_view("kein Ordner"));
    editor->exportFile(QString::fromStdString((notAFolder / "Dynamik.ferropreset").string()));
    test::settle();
    QMessageBox* box = editor->findChild<QMessageBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Preset exportieren"));
    test::saveScreenshot(*box, "effect-editor-preset-not-exported");
    EXPECT_EQ(warningsShown(*editor),
              QStringList{QStringLiteral("Das Preset „Dynamik.ferropreset“ wurde nicht exportiert — Ein Teil des Pfads ist kein Ordner.")});
    // Neither the file standing in the way nor the stored preset may be touched by the failed
    // attempt.
    EXPECT_EQ(FileIO::readText(notAFolder), "kein Ordner");
    EXPECT_EQ(FileIO::read(AUPresetStore::directory(*u.unit) / "Sprecher.plist"), presets);

    // One that is written says nothing.
    const auto written = Paths::applicationSupport() / "Dynamik.ferropreset";
    editor->exportFile(QString::fromStdString(written.string()));
    // Collecting the warnings also settles, which lets the export finish before its file is read.
    EXPECT_TRUE(warningsShown(*editor).isEmpty());
    // The bytes match although the two files are named differently, so a preset file carries the
    // unit's state and not its own name.
    EXPECT_EQ(FileIO::read(written), presets);
}

TEST_F(EffectEditorWidgets, DrawerRowsSwitchToTwoLinesWhenNarrow) {
    QWidget page;
    dark(page);
    auto* row = new DrawerParameterRow(QStringLiteral("Eine sehr lange Beschriftung des Reglers"),
                                       QStringLiteral("50 %"), new QSlider(Qt::Horizontal), &page);
    // The long caption fits beside the slider and value at 600 but not at 300; the switch has to
    // happen on resizing, without building the row anew.
    row->resize(600, 40);
    page.show();
    test::settle();
    EXPECT_TRUE(row->isOneLine());
    row->resize(300, 60);
    test::settle();
    EXPECT_FALSE(row->isOneLine());
    DrawerIconButton fixed("xmark", false, QStringLiteral("Schublade schließen"), [] {});
    EXPECT_EQ(fixed.width(), 30);
    EXPECT_EQ(fixed.height(), 26);
    // The heading is created without a parent, so the caller owns it and deletes it below. It is
    // the function that turns the text into capitals.
    QLabel* heading = drawerSectionHeading(QStringLiteral("Hall Reverb"));
    EXPECT_EQ(heading->text(), QStringLiteral("HALL REVERB"));
    delete heading;
}

// A platform unit in a running patch shows the generic sliders in the drawer's editor, and a slider moved
// there is heard at the speaker at once.
using namespace std::chrono_literals;

// This suite builds on the graph fixture instead of the UI one because it needs simulated devices
// and a clock it can advance.
class GenericSlidersInAPatch : public test::GraphStoreTest {};

TEST_F(GenericSlidersInAPatch, ASliderMovedIsHeardAtOnce) {
    // The unit types have to be registered before addFilter asks for one by its component codes.
    registerPlatformEffectUnits();
    addDevice(inputDevice("mic"));
    addDevice(outputDevice("spk"));
    hardware.setInputSignal("mic", SimulatedSignal::sine(1000, 0.4f));
    const UUID chain = *UUID::fromString("6F1C2A7E-0000-4000-8000-0000000006C1");
    PatchEndpoint mic = device("mic");
    // The microphone names the chain by id, so this id and that of the FilterChain set below must
    // be the same for the signal to pass through the filter.
    mic.chainID = chain;
    auto store = makeStore(PatchConfig{.name = "P", .sources = {mic}, .sinks = {device("spk")}});
    test::internals(*store).setChains({FilterChain{.id = chain, .name = "Kette"}});
    showDevices(*store);
    start(*store);
    store->addFilter({NBandEQUnit::name, NBandEQUnit::description.componentType, NBandEQUnit::description.componentSubType,
                      NBandEQUnit::description.componentManufacturer, "Apple"},
                     chain);
    VirtualTime::advance(400ms);
    // Measured with the equaliser already in the chain, so the later ratio holds only what the
    // slider changed. The check that follows also keeps the division away from zero.
    const float before = level("spk", 0);
    ASSERT_GT(before, 0.1f);
    const UUID slot = store->chains()[0].slots.back().id;
    const auto unit = store->effectUnit(slot);
    ASSERT_TRUE(unit);

    FilterInlineEditor drawer({unit, NBandEQUnit::name, [](bool) {}, {}, 520.0, nullptr});
    drawer.resize(760, 600);
    drawer.show();
    test::settle();
    ASSERT_NE(drawer.host(), nullptr);
    auto* sliders = dynamic_cast<GenericParametersView*>(drawer.host()->widget());
    ASSERT_NE(sliders, nullptr) << "a platform unit without a view of its own shows the generic sliders";
    const auto& gain = sliders->rows().front();  // the global gain
    ASSERT_NE(gain.slider, nullptr);
    // Three quarters of the travel, multiplied before dividing to stay exact in integers. The
    // resulting gain is read from the unit instead of being assumed.
    gain.slider->setValue(gain.slider->minimum() + (gain.slider->maximum() - gain.slider->minimum()) * 3 / 4);
    const float dB = unit->audioUnit()->parameterTree()->parameterWithAddress(NBandEQUnit::globalGain)->value();
    // The change has to be well beyond the 0.5 dB tolerance used at the end, or an unchanged level
    // could pass as correct.
    ASSERT_LT(dB, -3.0f);
    // Sound is processed only as virtual time advances, so the new gain needs this step to reach
    // the speaker.
    VirtualTime::advance(200ms);
    // The level ratio is turned into decibels to compare it with the parameter: half the level,
    // for example, is 20 * log10(0.5), about -6 dB.
    EXPECT_NEAR(20 * std::log10(level("spk", 0) / before), dB, 0.5f);
}

}  // namespace
}  // namespace fw
