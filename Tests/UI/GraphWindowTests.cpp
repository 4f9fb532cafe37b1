// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <QDragEnterEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <tuple>

#include "App/DeviceStore/ScenarioStore.hpp"
#include "App/PatchModel/LevelModel.hpp"
#include "App/Support/DevicesStoreFixture.hpp"
#include "Foundation/LoadNotices.hpp"
#include "Foundation/SaveHealth.hpp"
#include "Foundation/SaveQueue.hpp"
#include "Foundation/Subscription.hpp"
#include "Foundation/UserDefaults.hpp"
#include "UI/Controls/PowerButton.hpp"
#include "UI/Ducking/DuckBadgePill.hpp"
#include "UI/Graph/Pane/GraphFlowView.hpp"
#include "UI/GraphWindow/GraphPane.hpp"
#include "UI/GraphWindow/GraphTitleBar.hpp"
#include "UI/GraphWindow/NoticeBar.hpp"
#include "UI/GraphWindow/TitlebarIconSwitch.hpp"
#include "UI/Meters/MeterStripView.hpp"
#include "UI/PatchView/CableList.hpp"
#include "UI/PatchView/PatchViewFeed.hpp"
#include "UI/Scenarios/ScenarioBar.hpp"
#include "UI/Scenarios/ScenarioEditSheet.hpp"
#include "UI/Scenarios/ScenarioRow.hpp"
#include "UI/Shell/NodeGraphView.hpp"
#include "UI/Sidebar/DeviceListSidebar.hpp"
#include "UI/Sidebar/DeviceRow.hpp"
#include "UI/Sidebar/SidebarMuteButton.hpp"
#include "UI/Sidebar/SidebarOutputModule.hpp"
#include "UI/Support/UITest.hpp"

// The graph window's frame and sidebar on screen (offscreen), driven by the user's gestures, against a
// device store on the simulated hardware under virtual time.

namespace fw {
namespace {

using namespace std::chrono_literals;

// These tests send synthetic Qt events to the window content and check two sides of each gesture:
// what the widgets show and what the device store holds. Most tests call open(), which writes
// patches to the devices file, loads a store from it and builds the window on that store; a few do
// these steps themselves to arrange a broken file, a custom graph or a restart. After a gesture, a
// test settles queued work or advances virtual time before it reads the result, except where the
// result has to be there at once. Store and window live in the fixture, and a window has to go
// before the store it was built on.
class GraphWindowTest : public test::DevicesStoreTest {
protected:
    // The devices exist before any store is made, because the patches refer to them by uid. The
    // steady tone on the microphone makes the speaker's level a usable probe: above 0.01 when a
    // running patch lets it through, below 1e-4 when the master gain is zero.
    GraphWindowTest() {
        addDevice(inputDevice("mic"));
        hardware.setInputSignal("mic", SimulatedSignal::sine(440, 0.4f));
        addDevice(outputDevice("spk"));
    }

    // One microphone into one speaker, with no routes or lanes spelled out. Tests that need those
    // change the returned config before they write it to the file.
    static PatchConfig patch(const char* name, bool running = false) {
        return PatchConfig{.name = name, .sources = {device("mic")}, .sinks = {device("spk")}, .running = running};
    }

    /// The window content over a device store of these patches, shown at a usual size; patches stored
    /// as running resume.
    NodeGraphView& open(const std::vector<PatchConfig>& patches) {
        // The file has to be written first, since makeDevices() builds the store from what is on
        // disk.
        writeDevicesFile(patches);
        devices = makeDevices();
        // The second service only counts its calls, so a test can tell that the settings button
        // was pressed. The last two stay empty here; the restart test fills the fourth with a
        // factory for the graph's content widget.
        view = std::make_unique<NodeGraphView>(NodeGraphView::Services{*devices, [this] { ++settingsOpened; }, {}, {}});
        view->resize(1400, 820);
        view->show();
        test::settle();
        // This virtual second gives patches stored as running the time to resume. Tests rely on it
        // and assert isRunning() right after open().
        test::advanceUI(1s);
        return *view;
    }

    DeviceListSidebar& sidebar() { return view->sidebar(); }
    // The index is the position in the list as it stands now, so after a reorder row(2) can be a
    // different widget than before. An index beyond the list throws instead of returning a bad
    // reference.
    DeviceRow& row(std::size_t i) { return *sidebar().rows().at(i); }
    // The names come from each row's own store, in display order, so one comparison checks both
    // the order and which patch each row stands for.
    std::vector<std::string> rowNames() {
        std::vector<std::string> names;
        for (DeviceRow* r : sidebar().rows()) names.push_back(r->store().name());
        return names;
    }
    static QPoint centre(const QWidget& w) { return w.rect().center(); }

    // Sends an enter and a leave but no drop, so a changed order afterwards can only come from the
    // entry. The payload is the patch's id as text. It moves a row only after the sidebar's
    // beginDrag(); without that, the same events do nothing. sendEvent() delivers before it
    // returns, so the events and their data may live on the stack.
    void dragOnto(DeviceRow& target, const UUID& dragged) {
        QMimeData data;
        data.setText(QString::fromStdString(dragged.uuidString()));
        QDragEnterEvent enter(centre(target), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&target, &enter);
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(&target, &leave);
    }

    // The store is declared before the window, so members being destroyed in reverse order takes
    // the window down first, while the store it refers to still exists. Keep this order.
    std::unique_ptr<DevicesStore> devices;
    std::unique_ptr<NodeGraphView> view;
    int settingsOpened = 0;
};

TEST_F(GraphWindowTest, RowsSelectStartStopMuteAndSetTheMasterGain) {
    open({patch("Podcast"), patch("Spiele")});
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"Podcast", "Spiele"}));
    GraphStore& spiele = row(1).store();

    QTest::mouseClick(&row(1), Qt::LeftButton, {}, QPoint(20, 6));
    test::settle();
    EXPECT_EQ(devices->selectedID(), spiele.id());
    ASSERT_TRUE(view->pane());
    EXPECT_EQ(&view->pane()->store(), &spiele) << "the pane shows the selected patch";
    EXPECT_TRUE(row(1).isSelected());
    EXPECT_FALSE(row(0).isSelected());

    QTest::mouseClick(&row(1).powerButton(), Qt::LeftButton, {}, centre(row(1).powerButton()));
    // Starting needs virtual time, not just a settled event queue, before the row and the title
    // bar can report the patch as running. Stopping with the same button below is given the same
    // 500 ms.
    test::advanceUI(500ms);
    EXPECT_TRUE(spiele.isRunning());
    EXPECT_TRUE(row(1).powerButton().isOn());
    EXPECT_EQ(row(1).statusText(), QStringLiteral("ACTIVE"));
    EXPECT_EQ(view->titleBar().statusText(), QStringLiteral("1 Gerät läuft"));

    QTest::mouseClick(&row(1).muteButton(), Qt::LeftButton, {}, centre(row(1).muteButton()));
    test::settle();
    EXPECT_TRUE(spiele.outputMuted());
    EXPECT_TRUE(row(1).muteButton().isMuted());

    // The master meter: its middle sets the taper's 0.125, a double click unity.
    HorizontalMeterVolumeStack& meter = row(1).masterMeter();
    // Half the width stores a gain of 0.125, while the row reads 50%: the text gives the position
    // on the meter, not the gain. The comparison allows 0.01 because the halved width is a whole
    // pixel and need not be the exact middle.
    QTest::mousePress(&meter, Qt::LeftButton, {}, QPoint(meter.width() / 2, meter.height() / 2));
    QTest::mouseRelease(&meter, Qt::LeftButton, {}, QPoint(meter.width() / 2, meter.height() / 2));
    test::settle();
    EXPECT_NEAR(spiele.outputGain(), 0.125f, 0.01f);
    EXPECT_EQ(row(1).outputModule().valueText(), QStringLiteral("50%"));
    // The double click lands near the left edge on purpose. Taken as an ordinary press, that point
    // would set a gain close to zero, so exactly 1.0 shows that the double click was recognised.
    test::doubleClick(meter, QPoint(5, 5));
    test::settle();
    EXPECT_EQ(spiele.outputGain(), 1.0f);

    QTest::mouseClick(&row(1).powerButton(), Qt::LeftButton, {}, centre(row(1).powerButton()));
    test::advanceUI(500ms);
    EXPECT_FALSE(spiele.isRunning());
    EXPECT_EQ(row(1).statusText(), QStringLiteral("OFF"));
    EXPECT_EQ(view->titleBar().statusText(), QStringLiteral("Gestoppt"));
}

// The row's master meter is heard as it is dragged, shows where it is held, and is stored and told once
// when let go; hidden while held, the patch plays its stored volume again.
TEST_F(GraphWindowTest, TheMasterMeterIsHeardAsItMovesAndStoredOnceWhenLetGo) {
    open({patch("Podcast", true)});
    GraphStore& podcast = row(0).store();
    test::advanceUI(300ms);
    // The tone must be audible first; otherwise the silence checked during the drag would prove
    // nothing.
    ASSERT_GT(level("spk", 0), 0.01f);
    int told = 0;
    // Connected only now that the patch is running, so changes from loading and starting are not
    // counted. The count staying at 0 during the drag shows that the audible gain moves without
    // the store announcing a change.
    const Subscription counting = podcast.changed.connect([&](const PatchChange&) { ++told; });
    HorizontalMeterVolumeStack& meter = row(0).masterMeter();
    const int y = meter.height() / 2;
    QTest::mousePress(&meter, Qt::LeftButton, {}, QPoint(meter.width() / 2, y));
    // The press in the middle alone would leave the tone audible at a gain of about 0.125. Only
    // the move to the left edge brings the gain to zero, so the silence below shows that moves are
    // followed too.
    QTest::mouseMove(&meter, QPoint(0, y));
    test::advanceUI(300ms);
    EXPECT_LT(level("spk", 0), 1e-4f) << "heard during the drag";
    EXPECT_EQ(row(0).outputModule().valueText(), QStringLiteral("0%"));
    EXPECT_EQ(podcast.outputGain(), 1.0f) << "not stored yet";
    EXPECT_EQ(told, 0);
    QTest::mouseRelease(&meter, Qt::LeftButton, {}, QPoint(0, y));
    test::settle();
    EXPECT_EQ(podcast.outputGain(), 0.0f);
    EXPECT_EQ(told, 1);

    // Back to unity, so that the stored gain of 1 and the held gain of 0 differ clearly in the
    // next gesture.
    podcast.setOutputGain(1);
    QTest::mousePress(&meter, Qt::LeftButton, {}, QPoint(0, y));
    test::advanceUI(300ms);
    EXPECT_LT(level("spk", 0), 1e-4f);
    // No release is sent. Hiding the meter has to end the gesture by itself and drop the held
    // value: the tone returns, the text goes back to 100% and the stored gain was never touched.
    meter.hide();
    test::advanceUI(300ms);
    EXPECT_GT(level("spk", 0), 0.01f) << "a gesture cut short plays the stored volume";
    EXPECT_EQ(row(0).outputModule().valueText(), QStringLiteral("100%"));
    EXPECT_EQ(podcast.outputGain(), 1.0f);
}

TEST_F(GraphWindowTest, ARowRepaintsOnlyForItsOwnPatch) {
    open({patch("Eins"), patch("Zwei")});
    // Row 0 is compared with its count after opening, so refreshes made while the window was built
    // do not matter.
    const int before = row(0).refreshCount();
    row(1).store().setOutputGain(0.5f);
    row(1).store().setName("Zwei neu");
    row(1).store().levels().update({}, {0.5f, 0.5f}, 0.5f, {}, {});
    // A lane's name is no property the row shows.
    row(1).store().setPairName(row(1).store().ownDeviceUID(), 0, "Bühne");
    test::settle();
    EXPECT_EQ(row(0).refreshCount(), before) << "another patch's edits and every meter tick leave the row alone";
    // This count is absolute, so it covers everything since the row was made. Of the four changes
    // above, the gain and the name are things the row shows; the levels and the lane's name must
    // add nothing.
    EXPECT_EQ(row(1).refreshCount(), 2);
}

TEST_F(GraphWindowTest, DraggingARowMovesThePatchOnEntryAndKeepsTheRows) {
    open({patch("A"), patch("B"), patch("C"), patch("D")});
    // The widget pointers are kept so that the moved row can be recognised by identity and not
    // just by its name.
    const std::vector<DeviceRow*> before = sidebar().rows();
    const UUID a = row(0).store().id();
    const auto revision = devices->controlRevision();

    sidebar().beginDrag(a);
    // A stands at index 0 and C at index 2. Entering C's row gives A that index, and B and C each
    // move up one: B, C, A, D.
    dragOnto(row(2), a);  // the pointer enters C's row
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"B", "C", "A", "D"})) << "moved before any drop";
    EXPECT_GT(devices->controlRevision(), revision);
    EXPECT_EQ(sidebar().rows()[2], before[0]) << "the row slid; it was not made anew";
    // The list order changes at once, but the rows' positions follow over time. These 400 ms in
    // four steps let the slide progress before the y values are compared.
    for (int frame = 0; frame < 4; ++frame) test::advanceUI(100ms);
    EXPECT_LT(sidebar().rows()[0]->y(), sidebar().rows()[2]->y()) << "and it slid into its place";

    QMimeData data;
    data.setText(QString::fromStdString(a.uuidString()));
    // Since the move, row(2) is A's own row, so this enter event carries the id of the row it
    // lands on.
    QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&row(2), &enter);  // its own row: nothing moves
    QDropEvent drop(QPointF(5, 5), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    // The order was already changed on entry; what the drop has to do is end the drag, so that no
    // patch counts as dragged any more.
    QCoreApplication::sendEvent(&row(2), &drop);
    EXPECT_EQ(sidebar().reorder().dragged(), std::nullopt);
    // Virtual time for the changed list to reach the file before storedPatches() reads it back.
    test::advanceUI(600ms);
    EXPECT_EQ(names(storedPatches()), (std::vector<std::string>{"B", "C", "A", "D"})) << "the order is saved";

    // Text dragged in from another program, with no row drag under way, moves nothing.
    dragOnto(row(0), row(3).store().id());
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"B", "C", "A", "D"}));
}

// An import replaces the whole list: every row goes and the new patches get rows of their own.
TEST_F(GraphWindowTest, AnImportedListReplacesEveryRow) {
    open({patch("A"), patch("B")});
    devices->replaceAllDevices({patch("X"), patch("Y"), patch("Z")});
    test::settle();
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"X", "Y", "Z"}));
}

// The pane's deferred work (its cables follow a stop a moment later) reads its patch: a pane whose patch
// leaves the list goes with it, not at some later turn of the event loop when the patch is freed.
TEST_F(GraphWindowTest, APaneWhosePatchIsReplacedOrDeletedGoesAtOnce) {
    auto running = patch("Live", true);
    open({running});
    // The patch has to be running: replacing it then involves a stop, which is what leaves the
    // pane with cable work still to come.
    ASSERT_TRUE(devices->devices().front()->isRunning());
    // A QPointer turns null when its object is destroyed, so the test can ask whether the pane is
    // gone without touching freed memory.
    QPointer<GraphPane> old(view->pane());
    ASSERT_TRUE(old);

    // An import of the same patch, as the export wrote it: a new store of the same id.
    devices->replaceAllDevices({devices->devices().front()->snapshot()});
    // There is deliberately no settle() before this check. Running the event loop would also clear
    // away a pane that was merely scheduled for deletion, and the test would pass without the
    // guarantee it is about.
    EXPECT_FALSE(old) << "the pane of the replaced store is gone before anything else runs";
    ASSERT_TRUE(view->pane());
    // The old and the new store have the same id, so only comparing addresses shows that the pane
    // follows the new one.
    EXPECT_EQ(&view->pane()->store(), devices->devices().front().get());
    test::settle();

    old = view->pane();
    // This removes the only patch, yet the checks below still find a front() and a pane for it:
    // the store does not stay empty but puts another patch in its place.
    devices->remove(devices->devices().front()->id());
    EXPECT_FALSE(old);
    test::settle();
    ASSERT_TRUE(view->pane());
    EXPECT_EQ(&view->pane()->store(), devices->devices().front().get());
}

TEST_F(GraphWindowTest, TheBottomBarAndTheRowMenuCreateRenameAndDeletePatches) {
    open({patch("Eins")});
    QTest::mouseClick(&sidebar().newPatchButton(), Qt::LeftButton);
    test::settle();
    ASSERT_EQ(sidebar().rows().size(), 2u);
    EXPECT_EQ(row(1).store().name(), "Virtuelles Gerät 2");
    EXPECT_EQ(devices->selectedID(), row(1).store().id()) << "the new patch is selected";
    QTest::mouseClick(&sidebar().settingsButton(), Qt::LeftButton, {}, QPoint(18, 18));
    EXPECT_EQ(settingsOpened, 1);

    // Rename in place: blanks around the name go, Escape keeps the old one.
    row(0).beginRename();
    row(0).nameField()->setText(QStringLiteral("  Studio "));
    QTest::keyClick(row(0).nameField(), Qt::Key_Return);
    EXPECT_EQ(row(0).store().name(), "Studio");
    row(0).beginRename();
    row(0).nameField()->setText(QStringLiteral("Anders"));
    QTest::keyClick(row(0).nameField(), Qt::Key_Escape);
    EXPECT_EQ(row(0).store().name(), "Studio");

    // "Löschen" removes at once, without a question.
    auto menu = row(1).makeContextMenu();
    QStringList entries;
    for (QAction* action : menu->actions())
        if (!action->isSeparator()) entries << action->text();
    EXPECT_EQ(entries, (QStringList{QStringLiteral("Umbenennen"), QStringLiteral("Duplizieren"), QStringLiteral("Löschen")}));
    // The last action is "Löschen", as the list of entries just checked ends with it.
    menu->actions().back()->trigger();
    test::settle();
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"Studio"}));
    EXPECT_EQ(devices->devices().size(), 1u);
}

TEST_F(GraphWindowTest, TheScenarioBarRecordsAppliesRenamesAndDeletes) {
    open({patch("Eins")});
    ScenarioBar& bar = sidebar().scenarioBar();
    EXPECT_TRUE(bar.showsHint());

    QTest::mouseClick(&bar.recordButton(), Qt::LeftButton);
    test::settle();
    ASSERT_TRUE(bar.sheet());
    EXPECT_EQ(bar.sheet()->title(), QStringLiteral("Neue Szene"));
    EXPECT_FALSE(bar.sheet()->saveButton().isEnabled()) << "no name yet";
    bar.sheet()->nameField().setText(QStringLiteral("  Abend "));
    bar.sheet()->chooseIcon("house.fill");
    QTest::mouseClick(&bar.sheet()->saveButton(), Qt::LeftButton);
    test::settle();
    ASSERT_EQ(devices->scenarios().scenarios().size(), 1u);
    // A copy, because its id is needed further down, after another scenario has been added and
    // this one renamed.
    const Scenario abend = devices->scenarios().scenarios()[0];
    EXPECT_EQ(abend.name, "Abend");
    EXPECT_EQ(abend.icon, "house.fill");
    EXPECT_EQ(devices->scenarios().activeID(), abend.id);
    ASSERT_EQ(bar.rows().size(), 1u);
    EXPECT_TRUE(bar.rows()[0]->isActive());

    // Applying: the output gain changed meanwhile is what the active scenario records and brings back.
    GraphStore& eins = *devices->devices()[0];
    eins.setOutputGain(0.3f);
    // Recording a new scenario first writes the current state into the active one. Abend is
    // active, so it takes the gain of 0.3; the 0.9 set afterwards falls into the time of Leise.
    // Clicking Abend therefore brings back 0.3.
    devices->recordNewScenario("Leise", "desktopcomputer");
    test::settle();
    ASSERT_EQ(bar.rows().size(), 2u);
    eins.setOutputGain(0.9f);
    QTest::mouseClick(bar.rows()[0], Qt::LeftButton);
    test::settle();
    EXPECT_EQ(devices->scenarios().activeID(), abend.id);
    EXPECT_TRUE(bar.rows()[0]->isActive());
    EXPECT_FLOAT_EQ(eins.outputGain(), 0.3f) << "Abend recorded the gain of 0.3 when Leise was recorded";

    // Rename starts from the scenario's values; deleting goes at once.
    bar.edit({.existing = abend.id});
    test::settle();
    ASSERT_TRUE(bar.sheet());
    EXPECT_EQ(bar.sheet()->title(), QStringLiteral("Szene umbenennen"));
    EXPECT_EQ(bar.sheet()->nameField().text(), QStringLiteral("Abend"));
    EXPECT_EQ(bar.sheet()->icon(), "house.fill");
    bar.sheet()->nameField().setText(QStringLiteral("Nacht"));
    QTest::mouseClick(&bar.sheet()->saveButton(), Qt::LeftButton);
    test::settle();
    // Still at index 0 under its new name, so saving the sheet changed the existing scenario and
    // did not add one.
    EXPECT_EQ(devices->scenarios().scenarios()[0].name, "Nacht");
    auto menu = bar.rows()[0]->makeContextMenu();
    menu->actions().back()->trigger();
    test::settle();
    EXPECT_EQ(devices->scenarios().scenarios().size(), 1u);
    EXPECT_EQ(devices->scenarios().scenarios()[0].name, "Leise");
}

TEST_F(GraphWindowTest, TheSwitchesWriteTheirSettingsAndThePaneShowsTheNotice) {
    open({patch("Eins")});
    devices->setSelectedID(devices->devices()[0]->id());
    test::settle();
    GraphTitleBar& title = view->titleBar();
    QTest::mouseClick(title.viewModeSwitch().buttons()[2], Qt::LeftButton);
    test::settle();
    EXPECT_EQ(UserDefaults::standard().stringValue("graphViewMode"), "matrix");
    EXPECT_EQ(title.viewModeSwitch().selectedIndex(), 2u);
    ASSERT_TRUE(view->pane());
    EXPECT_EQ(view->pane()->contentKind(), GraphWindow::GraphContent::matrix);
    QTest::mouseClick(title.densitySwitch().buttons()[1], Qt::LeftButton);
    // Read without settling first: the setting has to be written within the click itself.
    EXPECT_EQ(UserDefaults::standard().stringValue("graphCardDensity"), "minimal");

    GraphStore& eins = *devices->devices()[0];
    test::internals(eins).setWarning("Sample-Rate passt nicht");
    test::internals(eins).setSampleRateFixTarget(48000);
    test::settle();
    NoticeBar& notice = view->pane()->noticeBar();
    EXPECT_EQ(notice.text(), QStringLiteral("Sample-Rate passt nicht"));
    ASSERT_TRUE(notice.actionButton());
    EXPECT_EQ(notice.actionButton()->text(), QStringLiteral("Alle auf 48000 Hz stellen"));
    // The warning and its rate target are still set here. The error takes precedence over both,
    // replacing the text and removing the button.
    test::internals(eins).setErrorMessage("Kein Ausgang");
    test::settle();
    EXPECT_EQ(notice.text(), QStringLiteral("Kein Ausgang"));
    EXPECT_FALSE(notice.actionButton()) << "an error bar has no button";
    test::internals(eins).setErrorMessage(std::nullopt);
    test::internals(eins).setWarning(std::nullopt);
    test::settle();
    // The rate target of 48000 was never cleared, so a target alone, without a warning or an
    // error, does not keep the bar open.
    EXPECT_TRUE(notice.isHidden());

    // The handle keeps the sidebar between 180 and 400 points.
    view->setSidebarWidth(50);
    EXPECT_EQ(view->sidebarWidth(), 180);
    view->setSidebarWidth(1000);
    EXPECT_EQ(view->sidebarWidth(), 400);
}

TEST_F(GraphWindowTest, AFailedSaveShowsAboveThePaneUntilEverySaveSucceeds) {
    NodeGraphView& window = open({patch("Podcast"), patch("Spiele")});
    devices->setSelectedID(devices->devices()[1]->id());
    test::internals(*devices->devices()[1]).setWarning("Sample-Rate passt nicht");
    test::settle();
    NoticeBar& saveBar = window.saveNoticeBar();
    EXPECT_TRUE(saveBar.isHidden());

    // Failures are kept per file name. With the same reason for both files, the bar lists the two
    // names and gives the reason once.
    SaveHealth::shared().failed("devices.json", "Kein Speicherplatz auf dem Gerät");
    SaveHealth::shared().failed("scenarios.json", "Kein Speicherplatz auf dem Gerät");
    test::settle();
    EXPECT_EQ(saveBar.text(),
              QStringLiteral("Änderungen werden nicht gespeichert — devices.json, scenarios.json: Kein Speicherplatz auf dem Gerät"));
    EXPECT_FALSE(saveBar.actionButton());
    ASSERT_TRUE(window.pane());
    EXPECT_EQ(window.pane()->noticeBar().text(), QStringLiteral("Sample-Rate passt nicht")) << "the patch's own notice stays";
    // The bar takes its own space above the pane and does not cover it.
    EXPECT_LT(saveBar.geometry().bottom(), window.pane()->geometry().top());
    EXPECT_EQ(saveBar.width(), window.pane()->width());
    test::saveScreenshot(window, "graph-window-save-failed");

    // Another patch's pane shows it too; it goes when the last failing file is saved.
    devices->setSelectedID(devices->devices()[0]->id());
    test::settle();
    // One file recovering removes only its name from the text; the bar stays for the other.
    SaveHealth::shared().succeeded("devices.json");
    test::settle();
    EXPECT_EQ(saveBar.text(), QStringLiteral("Änderungen werden nicht gespeichert — scenarios.json: Kein Speicherplatz auf dem Gerät"));
    SaveHealth::shared().succeeded("scenarios.json");
    test::settle();
    EXPECT_TRUE(saveBar.isHidden());

    // A window made while a save fails shows it at once, also with no patch selected.
    SaveHealth::shared().failed("defaults.json", "Schreibgeschützter Ordner");
    view.reset();
    devices->setSelectedID(std::nullopt);
    view = std::make_unique<NodeGraphView>(*devices);
    view->resize(1400, 820);
    view->show();
    test::settle();
    NodeGraphView& empty = *view;
    EXPECT_EQ(empty.pane(), nullptr);
    EXPECT_TRUE(empty.saveNoticeBar().isVisible());
    EXPECT_EQ(empty.saveNoticeBar().geometry().top(), 0) << "at the top of the area, below the title bar";
    test::saveScreenshot(empty, "graph-window-save-failed-no-patch");
}

// A start that had to set the user's patches aside says so above the pane, with the copy's name and
// the scenario kept from them, until the user dismisses it; the scenario's row says it saves nothing.
TEST_F(GraphWindowTest, PatchesSetAsideAreToldAboveThePaneUntilTheUserDismissesIt) {
    const Scenario abend{.name = "Abend", .icon = "house.fill", .configs = std::vector{patch("Podcast")}};
    // The scenarios file and the active id are in place before the store is made, so it starts
    // with Abend active and patches it cannot read. Recording the replacement patches into Abend
    // would overwrite the user's scenario, which is why recording is held.
    FileIO::writeAtomically(Paths::applicationSupport() / "scenarios.json", JsonCoding::encode(std::vector{abend}).dump());
    UserDefaults::standard().set(ScenarioStore::activeScenarioIDKey, PlistValue(abend.id.uuidString()));
    writeDevicesFile("kaputt");
    devices = makeDevices();
    view = std::make_unique<NodeGraphView>(*devices);
    view->resize(1400, 820);
    view->show();
    test::settle();
    test::advanceUI(1s);

    NoticeBar& bar = view->loadNoticeBar();
    ASSERT_TRUE(bar.isVisible());
    EXPECT_TRUE(bar.text().contains(QStringLiteral("„devices.json.corrupt-"))) << bar.text().toStdString();
    EXPECT_TRUE(bar.text().contains(QStringLiteral("Das Szenario „Abend“ bleibt unverändert")));
    ASSERT_TRUE(bar.actionButton());
    EXPECT_EQ(bar.actionButton()->text(), QStringLiteral("Ausblenden"));
    EXPECT_TRUE(view->saveNoticeBar().isHidden());
    // Even with an unreadable devices file the store comes up with a patch to show, so there is a
    // pane for the bar to stand above.
    ASSERT_TRUE(view->pane());
    EXPECT_LT(bar.geometry().bottom(), view->pane()->geometry().top());
    test::saveScreenshot(*view, "graph-window-patches-set-aside");

    QTest::mouseClick(bar.actionButton(), Qt::LeftButton);
    test::settle();
    EXPECT_TRUE(bar.isHidden());
    EXPECT_TRUE(LoadNotices::shared().notices().empty());
    // Dismissing empties the shared list of notices but leaves the hold in place, so Abend stays
    // protected after the message is gone.
    EXPECT_TRUE(devices->scenarios().isRecordingHeld()) << "dismissing the notice ends no hold";
}

// Neither loading a patch nor showing its graph changes anything stored. A patch saved with the
// microphone in lane 1 and the speaker outside the lanes loads so, the microphone's card standing in its
// lane's column; the graph shown on it leaves the routes and the file as they were, byte for byte.
TEST_F(GraphWindowTest, ShowingTheGraphOfALoadedPatchLeavesItsLanesAndTheFileAsTheyWere) {
    PatchConfig stored = patch("Spuren");
    const std::string own = "FW-" + stored.id.uuidString();
    stored.sources[0].laneIndex = 1;
    // The patch's own device becomes a second sink with two channel pairs. The microphone is
    // routed to pair 1 of it, matching its lane 1, and also straight to the speaker, which has no
    // lane.
    stored.sinks.push_back(PatchEndpoint{.uid = own, .pairCount = 2});
    stored.routes = {RouteConfig{.fromSource = "mic", .toUID = own, .toPair = 1},
                     RouteConfig{.fromSource = "mic", .toUID = "spk"}};
    // Marked as already migrated, so the routes are to be taken exactly as written here.
    stored.routesMigrated = stored.laneRoutesMigrated = true;
    writeDevicesFile({stored});
    // Both steps are needed before the file is read: the time lets a delayed save become due, and
    // finishPending() waits for writes already queued. Without them an unwanted save could land
    // after the comparison and go unnoticed.
    const auto settled = [] {
        test::advanceUI(3s);
        SaveQueue::finishPending();
    };
    devices = makeDevices();
    settled();
    GraphStore& spuren = *devices->devices()[0];
    EXPECT_EQ(spuren.document().source("mic")->laneIndex, 1);
    EXPECT_EQ(spuren.document().sink("spk")->laneIndex, std::nullopt);
    EXPECT_EQ(spuren.routes(), stored.routes);
    EXPECT_EQ(PatchSnapshot::of(spuren).source("mic")->laneIndex, 1);
    // Read after loading has settled, so a difference found below comes from showing the graph.
    const auto file = devicesFileText();
    ASSERT_TRUE(file);

    // Each orientation gets its own feed and view, and layOutNow() forces a layout pass that might
    // otherwise not have happened by the time the file is compared.
    for (const bool horizontal : {false, true}) {
        PatchViewFeed feed(spuren);
        GraphFlowView flow(feed, horizontal);
        flow.resize(1400, 820);
        flow.show();
        test::settle();
        flow.layOutNow();
        settled();
    }
    EXPECT_EQ(devicesFileText(), file);
    EXPECT_EQ(spuren.routes(), stored.routes);
}

// A new patch's graph shows the same cables before and after a restart: the next start loads the patch as
// its first start left and saved it, and showing the graph moves nothing.
TEST_F(GraphWindowTest, ANewPatchsGraphShowsTheSameCablesAfterARestart) {
    addDevice(outputDevice("phones"));
    // Selects the patch, builds a new window on the current store and returns the cable ids from
    // the patch's snapshot once the graph has been laid out. The comparison is thus about which
    // cables exist and in what order, not about pixels.
    const auto shown = [&](const UUID& id, const std::string& screenshot) {
        devices->setSelectedID(id);
        const auto flow = [](PatchViewFeed& feed, GraphWindow::GraphContent, QWidget* parent) -> QWidget* {
            // The view is handed to its Qt parent, which deletes it.
            return new GraphFlowView(feed, false, {}, parent);
        };
        view = std::make_unique<NodeGraphView>(NodeGraphView::Services{*devices, [this] { ++settingsOpened; }, {}, flow});
        view->resize(1400, 820);
        view->show();
        test::settle();
        test::advanceUI(1s);
        EXPECT_FALSE(test::saveScreenshot(*view, screenshot).isNull());
        std::vector<std::string> cables;
        for (const Cable& cable : CableList::cables(PatchSnapshot::of(*devices->device(id)))) cables.push_back(cable.id());
        return cables;
    };
    devices = makeDevices();
    devices->requestMicAndRefreshAll();
    devices->addDevice();
    GraphStore& fresh = *devices->selected();
    // The id is copied because the reference to the patch dies with the store in the restart
    // below; afterwards the patch is looked up by this id.
    const UUID id = fresh.id();
    fresh.addSource("mic");
    fresh.addAppSource("org.example.game", "Spiel");
    fresh.addSink("phones");
    fresh.addSink("spk");
    devices->start(id);
    test::advanceUI(1s);
    ASSERT_TRUE(fresh.isRunning());
    const auto before = shown(id, "new-patch-before-restart");

    // The restart order matters: the window goes before its store, and the store is told of the
    // termination while it still exists. The patch was running at that point and has to come back
    // running.
    view.reset();
    lifecycle.willTerminate();
    devices.reset();
    devices = makeDevices();
    devices->requestMicAndRefreshAll();
    test::advanceUI(2s);
    ASSERT_TRUE(devices->device(id) && devices->device(id)->isRunning());
    EXPECT_EQ(shown(id, "new-patch-after-restart"), before);

    // The user turns the microphone down on the headphones and moves the game's card alone: the
    // microphone and the headphones stand over lane 0 without being in it, and stay so with their cables.
    GraphStore& patch = *devices->device(id);
    const auto& routes = patch.routes();
    const auto micToPhones = std::find_if(routes.begin(), routes.end(), [](const RouteConfig& r) {
        return r.fromSource == "mic" && r.toUID == "phones";
    });
    ASSERT_NE(micToPhones, routes.end());
    patch.setRouteGain(micToPhones->id, 0.5f);
    // Collects everything the move must leave alone: the routes not coming from the game,
    // including the gain of 0.5 just set, and the lanes of the microphone and the headphones.
    const auto notTheGames = [&] {
        std::vector<RouteConfig> kept;
        for (const auto& r : patch.routes())
            if (r.fromSource != "org.example.game") kept.push_back(r);
        return std::tuple(kept, patch.document().source("mic")->laneIndex, patch.document().sink("phones")->laneIndex);
    };
    const auto unmoved = notTheGames();
    EXPECT_TRUE(patch.placeCard(ElementRef::source("org.example.game"), 3));
    // The graph is shown again before comparing, because laying it out is the step that could draw
    // the neighbouring cards into a lane.
    shown(id, "new-patch-card-moved");
    EXPECT_EQ(PatchSnapshot::of(patch).cardColumns.at("source|org.example.game"), 3);
    EXPECT_EQ(notTheGames(), unmoved);
}

TEST_F(GraphWindowTest, ScreenshotOfThreePatches) {
    NodeGraphView& window = open({patch("Podcast", true), patch("Spiele"), patch("Chat Clean")});
    GraphStore& podcast = *devices->devices()[0];
    GraphStore& spiele = *devices->devices()[1];
    GraphStore& chat = *devices->devices()[2];
    ASSERT_TRUE(podcast.isRunning());
    spiele.setColorKey("violet");
    spiele.setIconName("gamecontroller.fill");
    spiele.setOutputGain(0.5f);
    // The badge is set directly on the levels, so the pill in the second row shows although this
    // patch is not running.
    spiele.levels().setDuckBadges({{"__patch__", {-12, "Headset-Mikro"}}});
    chat.setColorKey("orange");
    chat.setIconName("bubble.left.and.bubble.right.fill");
    test::internals(chat).setWarning("Sample-Rates unterschiedlich: Headset 44100 Hz, Lautsprecher 48000 Hz — Knacken möglich.");
    test::internals(chat).setSampleRateFixTarget(48000);
    devices->recordNewScenario("Streaming", "video.fill");
    devices->recordNewScenario("Feierabend", "house.fill");
    devices->setSelectedID(chat.id());
    test::advanceUI(300ms);  // the running patch's meters fill
    window.resize(1400, 820);
    test::settle();
    // Podcast is the only patch opened as running, so it is the one whose meters can be expected
    // to move.
    EXPECT_GT(podcast.levels().outputLevel(), 0) << "the running patch has levels";
    EXPECT_TRUE(window.sidebar().rows()[1]->duckPill().isVisible());
    const QImage image = test::saveScreenshot(window, "graph-window-sidebar");
    EXPECT_FALSE(image.isNull());
}

}  // namespace
}  // namespace fw
