// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <functional>
#include <stdexcept>

#include "App/DeviceStore/ConfigTransfer.hpp"
#include "App/PatchModel/LevelModel.hpp"
#include "App/Support/DevicesStoreFixture.hpp"
#include "App/Support/HardwareColumns.hpp"
#include "FerrowaveCore/Devices/DeviceControls.hpp"
#include "Foundation/FileIO.hpp"
#include "Foundation/LoadNotices.hpp"
#include "Foundation/SaveHealth.hpp"
#include "Foundation/Subscription.hpp"
#include "Foundation/UserDefaults.hpp"
#include "UI/Controls/AccessoryAlert.hpp"
#include "UI/MenuBar/AirPlayReceivers.hpp"
#include "UI/MenuBar/MenuBarEndpointRow.hpp"
#include "UI/MenuBar/MenuBarGroupRow.hpp"
#include "UI/MenuBar/MenuBarMeter.hpp"
#include "UI/MenuBar/MenuBarPanel.hpp"
#include "UI/MenuBar/MenuBarPatchRow.hpp"
#include "UI/MenuBar/PanelButton.hpp"
#include "UI/MenuBar/QuickConfigRow.hpp"
#include "UI/MenuBar/SaveFailureRow.hpp"
#include "UI/MenuBar/SystemOutputRow.hpp"
#include "UI/Meters/MeterWatch.hpp"
#include "UI/Shell/MenuBarPanelWindow.hpp"
#include "UI/Support/UITest.hpp"
#include "UI/Windows/MenuBarPresence.hpp"

// The menu-bar panel on screen (offscreen), driven by the user's gestures, against a device store on the
// simulated hardware under virtual time.

namespace fw {
namespace {

using namespace std::chrono_literals;

// Drives the panel with clicks, drags and keys and checks what reaches the patches, the simulated
// devices and the saved profiles. Tests either pass patches to open(), which makes the fixture's
// own panel, or build a MenuBarPanelWindow that brings a panel along and leave the fixture's
// pointer empty. Panel and tests share one presence: setting it open builds the column of rows,
// setting it closed empties it, so a test that reopens the panel fetches its rows again. row(i)
// and store(i) are the two sides of one patch, the widget and the model. Gestures are mostly
// followed by settle() or advanceUI(), since rows and labels catch up only once events and virtual
// time have run.
class FixedReceivers final : public AirPlayReceivers {
public:
    std::vector<Receiver> list;
    int starts = 0;
    void start() override { ++starts; }
    std::vector<Receiver> receivers() const override { return list; }
};

class MenuBarPanelTest : public test::DevicesStoreTest {
protected:
    MenuBarPanelTest() {
        addDevice(inputDevice("mic"));
        // The steady tone is what the level checks measure; with a silent input the meters would
        // stay at 0 and the drag test would have nothing to turn down.
        hardware.setInputSignal("mic", SimulatedSignal::sine(440, 0.4f));
        SimulatedDeviceSpec speakers = outputDevice("spk");
        // Menus, labels and dialogs show this name, while the calls use the uid "spk". The tests
        // find menu entries and check boxes by the name.
        speakers.name = "Lautsprecher";
        // Set for the speakers and not for the headphones, so that each patch has one output of
        // either kind.
        speakers.outputVolume = SimulatedDeviceSpec::masterVolume(0.8f);
        addDevice(speakers);
        SimulatedDeviceSpec phones = outputDevice("phones");
        phones.name = "Kopfhörer";
        addDevice(phones);
        // The system output test starts from this choice: its button has to read "Lautsprecher"
        // before it switches away.
        hardware.setDefaultOutputDevice("spk");
    }

    // The order of the outputs counts: the test of the unfolded rows expects their rows in it and
    // reads sinks()[1] as the headphones.
    static PatchConfig patch(const char* name, bool running = false) {
        return PatchConfig{.name = name, .sources = {device("mic")}, .sinks = {device("spk"), device("phones")},
                           .running = running};
    }

    /// The panel over a device store of these patches, opened; patches stored as running resume.
    MenuBarPanel& open(const std::vector<PatchConfig>& patches) {
        // The store takes its patches from this file, so it has to be written before
        // makeDevices().
        writeDevicesFile(patches);
        devices = makeDevices();
        devices->requestMicAndRefreshAll();
        test::advanceUI(3s);  // resumed, and restarted once by the launch's driver sync
        // The callbacks reach the store, the log and the presence through the fixture. The
        // footer's four actions only write a word to the log, so that a test can read what was
        // asked for, and in which order.
        panel = std::make_unique<MenuBarPanel>([this]() -> DevicesStore& { return *devices; }, presence, receivers,
                                               MenuBarPanel::Actions{
                                                   .openGraph = [this] { actions.push_back("graph"); },
                                                   .openSettings = [this] { actions.push_back("settings"); },
                                                   .relaunch = [this] { actions.push_back("relaunch"); },
                                                   .quit = [this] { actions.push_back("quit"); },
                                                   .afterPanelHides =
                                                       [this](std::function<void()> task) {
                                                           // Closes the panel and runs the task within the same
                                                           // call. A dialog opened this way therefore leaves
                                                           // the presence closed, and a test that needs the
                                                           // panel afterwards has to open it again.
                                                           presence.setOpen(false);
                                                           task();
                                                       },
                                               });
        // The open presence is what gives the panel its column. The settle() below lets that
        // finish, so callers can use the rows as soon as open() returns.
        presence.setOpen(true);
        panel->show();
        test::settle();
        return *panel;
    }

    // In a long list an entry can be null, because rows far out of view are not made. The tests
    // that use this have one or two patches.
    MenuBarPatchRow& row(std::size_t i) { return *panel->patchRows().at(i); }
    // The index is the place in the current order, not a fixed patch: after a moveDevice() the
    // same number can name another one.
    GraphStore& store(std::size_t i) { return *devices->devices().at(i); }

    // The position is cut to a whole pixel, so 0.3 of a width of 101 presses at x = 30; that is
    // why the gains are compared with a tolerance. A fraction of 1.0 gives x = width, one past the
    // last pixel, and has to count as the fader's end.
    static void pressAt(QWidget& widget, double fraction) {
        QTest::mouseClick(&widget, Qt::LeftButton, {}, QPoint(static_cast<int>(fraction * widget.width()), widget.height() / 2));
    }
    static void doubleClick(QWidget& widget) {
        test::doubleClick(widget, QPoint(widget.width() / 2, widget.height() / 2));
    }
    // Searches depth first and returns the first match. An entry's own text is compared before its
    // submenu is entered, so a name found at the top level hides the same name in a later submenu.
    // Returns null when nothing matches.
    static QAction* action(QMenu& menu, const QString& text) {
        for (QAction* a : menu.actions()) {
            if (a->text() == text) return a;
            if (a->menu())
                if (QAction* inner = action(*a->menu(), text)) return inner;
        }
        return nullptr;
    }
    // Lists the top level only: a submenu appears as its title, without its entries, and a
    // separator as a dash.
    static QStringList entries(QMenu& menu) {
        QStringList out;
        for (QAction* a : menu.actions()) out << (a->isSeparator() ? QStringLiteral("—") : a->text());
        return out;
    }
    /// The open dialog; nothing when none is open.
    static AccessoryAlert* openAlert() {
        // Qt lists hidden top-level widgets too, and a closed dialog can stay among them until it
        // is deleted, hence the check for visibility.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* alert = dynamic_cast<AccessoryAlert*>(w); alert && alert->isVisible()) return alert;
        return nullptr;
    }

    MenuBarPresence presence;
    FixedReceivers receivers;
    std::vector<std::string> actions;
    // Declared before the panel on purpose: members are destroyed in reverse order, so the panel
    // goes first, while the store, the log and the presence its callbacks use still exist.
    std::unique_ptr<DevicesStore> devices;
    std::unique_ptr<MenuBarPanel> panel;
};

TEST_F(MenuBarPanelTest, TheColumnExistsOnlyWhileOpenAndUnfoldedRowsStayUnfolded) {
    open({patch("Podcast", true), patch("Spiele")});
    ASSERT_TRUE(panel->isBuilt());
    EXPECT_EQ(panel->width(), MenuBarPanel::panelWidth);
    ASSERT_EQ(panel->patchRows().size(), 2u);
    // Counts the running patches: of the two, only "Podcast" was stored as running. With none
    // running the label reads "AUS" instead of a zero, as the end of this test shows.
    EXPECT_EQ(panel->statusLabel()->text(), QStringLiteral("1 AKTIV"));
    EXPECT_EQ(receivers.starts, 1) << "opening starts looking for AirPlay speakers";

    row(1).chevron().click();
    test::settle();
    EXPECT_TRUE(row(1).isExpanded());
    EXPECT_FALSE(row(0).isExpanded());

    presence.setOpen(false);
    test::settle();
    EXPECT_FALSE(panel->isBuilt());
    EXPECT_TRUE(panel->patchRows().empty());
    EXPECT_LE(panel->sizeHint().width(), 1) << "closed: an empty point";

    presence.setOpen(true);
    test::settle();
    // patchRows() was empty in between, so the unfolded state has to be kept somewhere that
    // outlives the rows.
    EXPECT_TRUE(row(1).isExpanded()) << "kept across closing";

    // The header follows the patches while open; reordering reorders the rows.
    store(1).rebuild("Start");
    test::advanceUI(1s);
    EXPECT_EQ(panel->statusLabel()->text(), QStringLiteral("2 AKTIV"));
    // Turns Podcast, Spiele into Spiele, Podcast. The unfolded state has to travel with the patch:
    // it was row 1 that was unfolded, and now it is row 0.
    devices->moveDevice(store(1).id(), store(0).id());
    test::settle();
    EXPECT_EQ(row(0).store().name(), "Spiele");
    EXPECT_TRUE(row(0).isExpanded());
    store(0).stop();
    store(1).stop();
    test::settle();
    EXPECT_EQ(panel->statusLabel()->text(), QStringLiteral("AUS"));
}

TEST_F(MenuBarPanelTest, TheMicrophoneButtonMutesEveryHardwareInputOrUnmutesThemAll) {
    PatchConfig second = patch("Spiele");
    // Gives a mixed start, one microphone source open and one muted, which the button has to
    // resolve in one direction.
    second.sources.front().muted = true;
    open({patch("Podcast"), second});
    EXPECT_EQ(panel->muteButton()->look().symbol, "mic") << "some muted: the unmuted look";

    // From open and muted, the first click gives muted and muted; flipping each source on its own
    // would give muted and open. The second click opens both, including the one that was muted at
    // the start, so the earlier mixture is not brought back.
    panel->muteButton()->click();
    test::settle();
    EXPECT_TRUE(store(0).sources().front().muted && store(1).sources().front().muted);
    EXPECT_EQ(panel->muteButton()->look().symbol, "mic.slash.fill");
    panel->muteButton()->click();
    test::settle();
    EXPECT_FALSE(store(0).sources().front().muted || store(1).sources().front().muted);
}

TEST_F(MenuBarPanelTest, ThePatchHeaderStartsStopsMutesAndSetsTheOutputGainAlongTheTaper) {
    open({patch("Podcast", true)});
    MenuBarPatchRow& header = row(0);
    ASSERT_TRUE(store(0).isRunning());
    HorizontalMeterVolume& fader = header.meter().fader();

    // The middle of the bar gives 0.5 × 0.5 × 0.5 = 0.125 as gain, while the label shows the
    // position, 50%, and not the gain.
    pressAt(fader, 0.5);
    test::settle();
    EXPECT_NEAR(store(0).outputGain(), 0.125f, 0.01f);
    EXPECT_EQ(header.percentLabel().text(), QStringLiteral("50%"));
    // The click lands on the middle, where a plain press gives 0.125, so a gain of exactly 1 shows
    // that the double click resets it.
    doubleClick(fader);
    test::settle();
    EXPECT_EQ(store(0).outputGain(), 1.0f);

    header.speakerButton().click();
    test::settle();
    EXPECT_TRUE(store(0).outputMuted());
    EXPECT_EQ(header.speakerButton().look().symbol, "speaker.slash.fill");
    EXPECT_EQ(fader.model().colorScale, 0.0) << "muted: the bar is hidden";

    header.powerButton().click();
    test::settle();
    EXPECT_FALSE(store(0).isRunning());
    EXPECT_FALSE(fader.model().enabled);
    // On a running patch this press would give 0.2 × 0.2 × 0.2 = 0.008; the gain has to stay at
    // the 1 set by the double click.
    pressAt(fader, 0.2);
    test::settle();
    EXPECT_EQ(store(0).outputGain(), 1.0f) << "a stopped patch's fader rests";

    // Drops what was logged while the patch resumed and was restarted at launch, so that the list
    // below holds only what the power button causes: one rebuild, with the reason "Start".
    log.clear();
    header.powerButton().click();
    test::advanceUI(1s);
    EXPECT_TRUE(store(0).isRunning());
    EXPECT_EQ(rebuildReasons("Podcast"), (std::vector<std::string>{"Start"}));
}

TEST_F(MenuBarPanelTest, ThePatchHeaderKeepsItsPartsAtTheirPlacesAcrossTheRow) {
    open({patch("Podcast", true)});
    MenuBarPatchRow& header = row(0);
    // Left and right edge, in the row, of each part; for the two texts, of the room their text has.
    const auto span = [&header](QWidget& part) {
        // contentsRect() leaves out a label's margins, and mapTo() moves the result into the row's
        // coordinates. QRect::right() names the last pixel inside, so 1 is added to get the edge:
        // a part 14 wide starting at 14 has right() = 27 and gives the pair 14, 28.
        const QRect r = part.contentsRect().translated(part.mapTo(&header, QPoint(0, 0)));
        return std::pair(r.left(), r.right() + 1);
    };
    // The parts on the right are measured from this edge, 14 before the row's end, so their
    // expected places hold for any row width.
    const int right = header.width() - 14;
    EXPECT_EQ(span(header.chevron()), std::pair(14, 28));
    // Added up from the left: the chevron ends at 28, then come a gap of 10, a slot of 20 and
    // another gap of 10, so the name has 68 to 142.
    EXPECT_EQ(span(header.nameLabel()), std::pair(28 + 10 + 20 + 10, 28 + 10 + 20 + 10 + 74));
    EXPECT_EQ(span(header.meter()).first, 28 + 10 + 20 + 10 + 74 + 10);
    // The meter takes what is left over: it starts at 152 and ends 22 + 10 + 18 + 10 + 38 + 10 =
    // 108 before the right margin. Its width is the one that changes with the row's.
    EXPECT_EQ(span(header.meter()).second, right - 22 - 10 - 18 - 10 - 38 - 10);
    EXPECT_EQ(span(header.percentLabel()), std::pair(right - 22 - 10 - 18 - 10 - 38, right - 22 - 10 - 18 - 10));
    EXPECT_EQ(span(header.speakerButton()), std::pair(right - 22 - 10 - 18, right - 22 - 10));
    EXPECT_EQ(span(header.powerButton()), std::pair(right - 22, right));
}

TEST_F(MenuBarPanelTest, UnfoldedRowsSetSourcesOutputsAndGroupsOnTheirOwnTargets) {
    PatchConfig config = patch("Podcast", true);
    config.sources.push_back(program("org.example.player7"));
    // front() is still the microphone here, since the program was added behind it. The second
    // source keeps its default range.
    config.sources.front().gainScaleMax = 2;
    open({config});
    GraphStore& p = store(0);
    p.createLinkGroup(LinkGroup::Kind::source, "Alle", {"mic", "org.example.player7"});
    row(0).chevron().click();
    test::settle();

    std::vector<std::string> captions;
    for (QLabel* label : row(0).sectionLabels()) captions.push_back(label->text().toStdString());
    EXPECT_EQ(captions, (std::vector<std::string>{"EINGÄNGE", "AUSGÄNGE", "VIRTUELLES GERÄT"}));
    ASSERT_EQ(row(0).groupRows().size(), 1u);
    std::vector<std::string> uids;
    for (MenuBarEndpointRow* r : row(0).endpointRows()) uids.push_back(r->uid());
    // Top to bottom, the rows follow the captions: the sources, the outputs, and last the patch's
    // own device.
    EXPECT_EQ(uids, (std::vector<std::string>{"mic", "org.example.player7", "spk", "phones", p.ownDeviceUID()}));
    // Looks the row up on each call instead of keeping a pointer, so it goes by the rows the panel
    // shows at that moment.
    const auto endpointRow = [&](const std::string& uid) -> MenuBarEndpointRow& {
        for (MenuBarEndpointRow* r : row(0).endpointRows())
            if (r->uid() == uid) return *r;
        // ASSERT_ macros need a function that returns void, so a missing row is thrown instead;
        // GoogleTest reports the exception, with the uid in it, as a failure of this test.
        throw std::runtime_error("no row " + uid);
    };

    // The meters run with the patch's levels.
    test::advanceUI(500ms);
    EXPECT_GT(row(0).meter().fader().model().level, 0.0f);
    EXPECT_GT(endpointRow("mic").meter().fader().model().level, 0.0f);
    EXPECT_GT(endpointRow("spk").meter().fader().model().level, 0.0f);

    // A source over a range of 2: the middle is gain 1, the end gain 2; a double click gives 1.
    pressAt(endpointRow("mic").meter().fader(), 1.0);
    test::settle();
    EXPECT_NEAR(p.sources().front().gainL, 2.0f, 1e-4);
    // A quarter of a range of 2 is 0.5, and 0.5 × 0.5 × 0.5 = 0.125. The cube ends at the middle
    // of the bar: carried on to the end it would give 8, where the check above expects 2.
    pressAt(endpointRow("mic").meter().fader(), 0.25);
    test::settle();
    EXPECT_NEAR(p.sources().front().gainL, 0.125f, 0.01f);
    doubleClick(endpointRow("mic").meter().fader());
    test::settle();
    EXPECT_EQ(p.sources().front().gainL, 1.0f);
    // Gain 1 in a range of 2 belongs in the middle of the bar, not at its end as it would with a
    // range of 1.
    EXPECT_NEAR(endpointRow("mic").meter().fader().model().lineFrac, 0.5, 1e-6);
    endpointRow("mic").button().click();
    test::settle();
    EXPECT_TRUE(p.sources().front().muted);

    // The speakers have a volume of their own: the fader moves the device. The headphones have none:
    // it moves the patch's mix for them.
    ASSERT_TRUE(test::outputVolumeSupport(p).at("spk"));
    pressAt(endpointRow("spk").meter().fader(), 0.3);
    test::settle();
    const AudioObjectID spk = hardware.deviceID("spk").value();
    // The device's volume follows the position directly: 0.3 stays 0.3, where the taper of the
    // gains would give 0.027. A volume that cannot be read becomes -1 and fails the comparison.
    EXPECT_NEAR(DeviceVolume::get(spk, HALScope::output).value_or(-1), 0.3f, 0.02f);
    EXPECT_NEAR(p.sinkMixGain("spk"), 1.0f, 1e-6);
    pressAt(endpointRow("phones").meter().fader(), 0.6);
    test::settle();
    // Not tapered either: 0.6 of the way gives 0.6, not 0.216.
    EXPECT_NEAR(p.sinkMixGain("phones"), 0.6f, 0.02f);
    // The button of an output row switches the output off within the patch, while on a source's
    // row the same button mutes.
    endpointRow("phones").button().click();
    test::settle();
    EXPECT_FALSE(p.sinks()[1].enabled);

    // The group: its gain along the taper, its mute.
    MenuBarGroupRow& group = *row(0).groupRows().front();
    pressAt(group.meter().fader(), 0.5);
    test::settle();
    EXPECT_NEAR(p.linkGroups().front().gain, 0.125f, 0.01f);
    doubleClick(group.meter().fader());
    test::settle();
    EXPECT_EQ(p.linkGroups().front().gain, 1.0f);
    group.muteButton().click();
    test::settle();
    EXPECT_TRUE(p.linkGroups().front().muted);

    // Sources moved in the patch move their rows.
    p.moveSource(1, 0);
    test::settle();
    uids.clear();
    for (MenuBarEndpointRow* r : row(0).endpointRows()) uids.push_back(r->uid());
    EXPECT_EQ(uids, (std::vector<std::string>{"org.example.player7", "mic", "spk", "phones", p.ownDeviceUID()}));
}

// Each fader of the panel is heard as it moves and stored and told once when it is let go; while
// held it stays where the pointer is, whatever the meters tick.
TEST_F(MenuBarPanelTest, AFaderIsHeardAsItMovesAndStoredOnceWhenLetGo) {
    open({patch("Podcast", true)});
    GraphStore& p = store(0);
    // The microphone is the patch's only source and the group's only member, so a group gain of 0
    // silences the whole patch, just as the source's own gain does.
    p.createLinkGroup(LinkGroup::Kind::source, "Mikro", {"mic"});
    row(0).chevron().click();
    test::settle();
    const auto endpointFader = [&](const std::string& uid) -> HorizontalMeterVolume& {
        for (MenuBarEndpointRow* r : row(0).endpointRows())
            if (r->uid() == uid) return r->meter().fader();
        throw std::runtime_error("no row " + uid);
    };
    // One fader with everything the shared loop needs to judge it: how to find it, what the patch
    // has stored for it, how to set it back to 1 and which output to listen to.
    struct Case {
        const char* what;
        // A function and not a reference, so the row is looked up when the case runs, not when the
        // table is built.
        std::function<HorizontalMeterVolume&()> fader;
        std::function<float()> stored;
        std::function<void()> restore;
        // The output where the fader's effect can be measured. A mix changes one output alone, so
        // the case for the headphones has to listen there and not at the speakers.
        const char* heardAt;
    };
    const Case cases[] = {
        {"the patch's volume", [&]() -> HorizontalMeterVolume& { return row(0).meter().fader(); },
         [&] { return p.outputGain(); }, [&] { p.setOutputGain(1); }, "spk"},
        {"a source's gain", [&]() -> HorizontalMeterVolume& { return endpointFader("mic"); },
         [&] { return p.sources().front().gainL; }, [&] { p.setSourceGain("mic", 1); }, "spk"},
        {"a group's gain", [&]() -> HorizontalMeterVolume& { return row(0).groupRows().front()->meter().fader(); },
         [&] { return p.linkGroups().front().gain; }, [&] { p.setLinkGroupGain(p.linkGroups().front().id, 1); }, "spk"},
        {"an output's mix", [&]() -> HorizontalMeterVolume& { return endpointFader("phones"); },
         [&] { return p.sinkMixGain("phones"); }, [&] { p.setSinkMixGain("phones", 1); }, "phones"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Gives the sound time to return after the previous case ended at 0 and restored its gain.
        // Without it the check for an audible level below could fail.
        test::advanceUI(300ms);
        ASSERT_GT(level(c.heardAt, 0), 0.01f);
        int told = 0;
        // Counting starts once the previous case's restore is over, so that change is not counted
        // here.
        const Subscription counting = p.changed.connect([&](const PatchChange&) { ++told; });
        HorizontalMeterVolume& fader = c.fader();
        const int y = fader.height() / 2;
        // The press and the two moves pass through three positions. If each were stored, the patch
        // would report three changes and not the single one expected after the release.
        QTest::mousePress(&fader, Qt::LeftButton, {}, QPoint(fader.width() * 3 / 4, y));
        QTest::mouseMove(&fader, QPoint(fader.width() / 2, y));
        QTest::mouseMove(&fader, QPoint(0, y));
        // Long enough for the sound to fall silent and for the meters to tick while the button is
        // held; a tick that drew the stored gain would put the line back at 1.
        test::advanceUI(300ms);
        EXPECT_LT(level(c.heardAt, 0), 1e-4f) << "heard during the drag";
        EXPECT_EQ(fader.model().lineFrac, 0.0) << "shown where it is held";
        EXPECT_EQ(c.stored(), 1.0f) << "not stored yet";
        EXPECT_EQ(told, 0);

        QTest::mouseRelease(&fader, Qt::LeftButton, {}, QPoint(0, y));
        test::settle();
        EXPECT_EQ(c.stored(), 0.0f);
        EXPECT_EQ(told, 1);
        // Looks again after the hand-over from the held value to the stored one: the sound must
        // not return to the old gain.
        test::advanceUI(300ms);
        EXPECT_LT(level(c.heardAt, 0), 1e-4f);
        c.restore();
    }
}

TEST_F(MenuBarPanelTest, TheSystemOutputRowSwitchesTheDefaultOutputAndMakesAndDeletesGroups) {
    // Stands for a speaker that is not an output device of this machine, so the menu offers it as
    // something to connect to and not as an output to choose.
    receivers.list = {{"k", "Küche"}};
    open({patch("Podcast")});
    SystemOutputRow& outputs = *panel->systemOutputRow();
    EXPECT_EQ(outputs.menuButton().look().text, QStringLiteral("Lautsprecher"));
    {
        // Each step makes its own menu and drops it at the closing brace, so a menu from before a
        // change is not read after it.
        auto menu = outputs.makeMenu();
        const QStringList shown = entries(*menu);
        EXPECT_TRUE(shown.contains(QStringLiteral("Küche — verbinden …")));
        EXPECT_FALSE(shown.contains(QStringLiteral("Gruppe löschen")));
        ASSERT_TRUE(action(*menu, QStringLiteral("Kopfhörer")));
        action(*menu, QStringLiteral("Kopfhörer"))->trigger();
    }
    EXPECT_EQ(AudioDeviceLister::defaultOutputUID(), "phones");
    EXPECT_EQ(outputs.menuButton().look().text, QStringLiteral("Kopfhörer"));

    // A new group: the dialog opens once the panel has gone; the name as typed, the ticked devices.
    {
        auto menu = outputs.makeMenu();
        action(*menu, QStringLiteral("Neue Ausgabe-Gruppe …"))->trigger();
    }
    test::settle();
    EXPECT_FALSE(presence.isOpen());
    AccessoryAlert* alert = openAlert();
    ASSERT_TRUE(alert);
    auto boxes = alert->findChildren<QCheckBox*>();
    // At least two rather than exactly two: the test ticks its devices by name and depends neither
    // on the order of the boxes nor on further candidates.
    ASSERT_GE(boxes.size(), 2);
    for (QCheckBox* box : boxes)
        if (box->text() == QStringLiteral("Lautsprecher") || box->text() == QStringLiteral("Kopfhörer")) box->setChecked(true);
    alert->findChild<QLineEdit*>()->setText(QStringLiteral("Beide"));
    // The first button confirms and the second cancels; the loop at the end of this test relies on
    // the same order.
    alert->buttons().front()->click();
    test::settle();
    std::optional<AudioDevice> made;
    for (const AudioDevice& d : AudioDeviceLister::allDevices())
        if (d.isOutputGroup()) made = d;
    ASSERT_TRUE(made);
    EXPECT_EQ(made->name, "Beide");

    // Reopened, the row lists the group and deletes it.
    presence.setOpen(true);
    test::settle();
    // The row used before the dialog belonged to the column that went when the panel closed, so
    // the new one is fetched.
    SystemOutputRow& reopened = *panel->systemOutputRow();
    {
        auto menu = reopened.makeMenu();
        EXPECT_TRUE(entries(*menu).contains(QStringLiteral("Ausgabe-Gruppen")));
        // Looks only in the submenu of the last entry, where the entries that delete groups are.
        QAction* remove = action(*menu->actions().last()->menu(), QStringLiteral("Beide"));
        ASSERT_TRUE(remove);
        remove->trigger();
    }
    // Read straight after the click, without settle(): deleting a group has to update the row's
    // list at once.
    for (const AudioDevice& d : reopened.outputs()) EXPECT_FALSE(d.isOutputGroup()) << d.name;
    EXPECT_FALSE(entries(*reopened.makeMenu()).contains(QStringLiteral("Ausgabe-Gruppen")));

    // A default output chosen elsewhere shows at once.
    hardware.setDefaultOutputDevice("spk");
    test::settle();
    EXPECT_EQ(reopened.menuButton().look().text, QStringLiteral("Lautsprecher"));

    // Cancelled, or confirmed with nothing ticked: nothing is made.
    for (const bool confirm : {false, true}) {
        presence.setOpen(true);
        test::settle();
        panel->systemOutputRow()->createGroupDialog();
        test::settle();
        ASSERT_TRUE(openAlert());
        openAlert()->buttons().at(confirm ? 0 : 1)->click();
        test::settle();
    }
    for (const AudioDevice& d : AudioDeviceLister::allDevices()) EXPECT_FALSE(d.isOutputGroup());
}

TEST_F(MenuBarPanelTest, ManyOutputsScrollInsideTheNewGroupDialog) {
    for (int i = 1; i <= 20; ++i) {
        SimulatedDeviceSpec output = outputDevice("out" + std::to_string(i));
        output.name = "Ausgang " + std::to_string(i);
        addDevice(output);
    }
    open({patch("Podcast")});
    panel->systemOutputRow()->createGroupDialog();
    test::settle();
    AccessoryAlert* alert = openAlert();
    ASSERT_TRUE(alert);
    // Gives the dialog its final size before its geometry is measured.
    alert->adjustSize();
    test::saveScreenshot(*alert, "new-output-group-many");

    // The dialog is as tall as with ten candidates; the list scrolls within it.
    auto* list = alert->findChild<QScrollArea*>();
    ASSERT_TRUE(list);
    EXPECT_LE(list->mapTo(alert, QPoint(0, list->height())).y(), alert->height());
    // 24 × 20 = 480, so the dialog must not grow by a line for each of the twenty added outputs.
    EXPECT_LT(alert->height(), 24 * 20);
    QCheckBox* last = alert->findChildren<QCheckBox*>().last();
    ASSERT_EQ(last->text(), QStringLiteral("Ausgang 20"));
    // The top of the last box lies below the visible part, so it starts out of sight. After the
    // scroll its lower edge has to be inside.
    EXPECT_GT(last->mapTo(list->viewport(), QPoint(0, 0)).y(), list->viewport()->height());
    list->ensureWidgetVisible(last);
    EXPECT_LE(last->mapTo(list->viewport(), QPoint(0, last->height())).y(), list->viewport()->height());

    last->setChecked(true);
    alert->buttons().front()->click();
    test::settle();
    std::optional<AudioDevice> made;
    for (const AudioDevice& d : AudioDeviceLister::allDevices())
        if (d.isOutputGroup()) made = d;
    ASSERT_TRUE(made) << "the ticked output far down the list makes the group";
    // No name was typed, so the group gets the default one, and a single ticked output is enough
    // to make it.
    EXPECT_EQ(made->name, "Ausgabe-Gruppe");
}

TEST_F(MenuBarPanelTest, TheProfilesRowSavesSwitchesAndDeletesProfiles) {
    open({patch("Podcast"), patch("Spiele")});
    QuickConfigRow& profiles = *panel->quickConfigRow();
    EXPECT_EQ(profiles.menuButton().look().text, QStringLiteral("Speichern …"));
    EXPECT_EQ(entries(*profiles.makeMenu()), QStringList{QStringLiteral("Aktuelles als Profil speichern …")});

    // Each dialog opens once the panel has gone; it is opened again for the next one.
    const auto save = [&](const QString& name, std::size_t button) {
        presence.setOpen(true);
        test::settle();
        panel->quickConfigRow()->saveDialog();
        test::settle();
        AccessoryAlert* alert = openAlert();
        // Leaves only this lambda, not the test. The macro works here because the lambda returns
        // nothing.
        ASSERT_TRUE(alert);
        alert->findChild<QLineEdit*>()->setText(name);
        alert->buttons().at(button)->click();
        test::settle();
    };
    save(QStringLiteral("Live/Show"), 0);
    save(QStringLiteral("Abgebrochen"), 1);
    // Of the three calls only the first leaves a profile: the second is cancelled and this one has
    // no name. The slash in "Live/Show" becomes a dash, so the name cannot act as a path.
    save(QString(), 0);
    EXPECT_EQ(ConfigTransfer::listProfiles(), (std::vector<std::string>{"Live-Show"}));

    presence.setOpen(true);
    test::settle();
    QuickConfigRow& reopened = *panel->quickConfigRow();
    EXPECT_EQ(reopened.menuButton().look().text, QStringLiteral("Wechseln …"));
    // Makes the present state differ from the saved one; the switch below then has to bring
    // "Spiele" back.
    devices->remove(store(1).id());
    ASSERT_EQ(devices->devices().size(), 1u);
    action(*reopened.makeMenu(), QStringLiteral("Live-Show"))->trigger();
    test::settle();
    EXPECT_EQ(names(*devices), (std::vector<std::string>{"Podcast", "Spiele"})) << "switched at once";
    ASSERT_EQ(panel->patchRows().size(), 2u);

    auto menu = reopened.makeMenu();
    // The same name stands twice in this menu. At the top level it switches to the profile, as
    // above; in the submenu of the last entry it deletes it.
    action(*menu->actions().last()->menu(), QStringLiteral("Live-Show"))->trigger();
    EXPECT_TRUE(reopened.profiles().empty());
    EXPECT_EQ(reopened.menuButton().look().text, QStringLiteral("Speichern …"));
}

TEST_F(MenuBarPanelTest, AProfileThatIsNotSavedSaysWhyAndKeepsItsName) {
    open({patch("Podcast"), patch("Spiele")});
    const auto notAFolder = ConfigTransfer::profilesFolder();
    // Puts a plain file where the folder for the profiles belongs, so that saving has to fail.
    FileIO::writeAtomically(notAFolder, std::string_view("kein Ordner"));
    // The save dialog, opened once the panel has gone, ended with "Speichern"; returns what its field held.
    const auto save = [&](const QString& name) {
        presence.setOpen(true);
        test::settle();
        panel->quickConfigRow()->saveDialog();
        test::settle();
        AccessoryAlert* alert = openAlert();
        // This lambda returns a value, so ASSERT_ cannot be used in it. The marker text fails the
        // caller's comparison instead.
        if (!alert) return QStringLiteral("(kein Dialog)");
        auto* field = alert->findChild<QLineEdit*>();
        const QString offered = field->text();
        // A null string means "leave the field as offered", while an empty but non-null one would
        // clear it. This is how the retry below saves under the name the dialog remembered.
        if (!name.isNull()) field->setText(name);
        alert->buttons().front()->click();
        test::settle();
        return offered;
    };
    // The warnings on screen, closed once read.
    const auto told = [] {
        QStringList texts;
        while (QMessageBox* box = test::shownAlert()) {
            texts << box->text() + QStringLiteral(": ") + box->informativeText();
            // Needed for the loop to end: shownAlert() would go on finding a warning that stays
            // open.
            box->close();
        }
        test::settle();
        return texts;
    };

    // The write fails: the user learns why once the dialog has closed, and nothing else changed.
    EXPECT_EQ(save(QStringLiteral("Live/Show")), QString());
    QMessageBox* box = test::shownAlert();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    test::saveScreenshot(*box, "profile-not-saved");
    // The message quotes the name as it was typed, with the slash, not the form with the dash used
    // for the stored profile.
    EXPECT_EQ(told(), QStringList{QStringLiteral("Profil speichern: Das Profil „Live/Show“ wurde nicht gespeichert — "
                                                 "Ein Teil des Pfads ist kein Ordner.")});
    EXPECT_EQ(FileIO::readText(notAFolder), "kein Ordner");
    EXPECT_EQ(names(*devices), (std::vector<std::string>{"Podcast", "Spiele"}));
    EXPECT_FALSE(presence.isOpen());

    // The next dialog offers the name again; once saved, the one after starts empty.
    std::filesystem::remove(notAFolder);
    // The offered name is confirmed untouched, so this call both reads it and saves the profile
    // now that the file is out of the way.
    EXPECT_EQ(save(QString()), QStringLiteral("Live/Show"));
    EXPECT_TRUE(told().isEmpty());
    EXPECT_EQ(ConfigTransfer::listProfiles(), (std::vector<std::string>{"Live-Show"}));
    EXPECT_EQ(save(QString()), QString());
}

TEST_F(MenuBarPanelTest, TheFooterOpensTheGraphAndTheSettingsRelaunchesAndQuits) {
    open({patch("Podcast")});
    // Clicking them in their order also checks that order, since the log has to match word for
    // word.
    for (PanelButton* button : panel->footerButtons()) button->click();
    EXPECT_EQ(actions, (std::vector<std::string>{"graph", "settings", "relaunch", "quit"}));
}

TEST_F(MenuBarPanelTest, ThePanelWindowCountsOnceAsOpenAndAsAMeterView) {
    writeDevicesFile(std::vector<PatchConfig>{patch("Podcast")});
    devices = makeDevices();
    MenuBarPanelWindow window(MenuBarPresence::shared(), MeterWatch::shared(),
                              [this]() -> DevicesStore& { return *devices; }, receivers, {});
    // The watch is shared by the whole process, so the test compares with the count from before
    // instead of expecting 0.
    const auto before = MeterWatch::shared().viewCount();
    window.showAt(QPoint(5000, 5000));
    // Shown twice here and hidden twice below: the presence and the view count may change only
    // once each way.
    window.show();
    test::settle();
    EXPECT_TRUE(MenuBarPresence::shared().isOpen());
    EXPECT_TRUE(window.panel().isBuilt());
    EXPECT_EQ(MeterWatch::shared().viewCount(), before + 1);
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(window.frameGeometry().topLeft()))
        << "kept on the screen";
    window.hide();
    window.hide();
    test::settle();
    EXPECT_FALSE(MenuBarPresence::shared().isOpen());
    EXPECT_EQ(MeterWatch::shared().viewCount(), before);
    // Opened to the right of x = 1900 the panel would leave the screen, so it is moved to 1920 -
    // 340 = 1580; y = 10 fits and stays. In the next case y becomes 1080 - 500 = 580 and x stays.
    EXPECT_EQ(MenuBarPanelWindow::frame(QPoint(1900, 10), QSize(340, 500), QRect(0, 0, 1920, 1080)),
              QRect(1580, 10, 340, 500));
    EXPECT_EQ(MenuBarPanelWindow::frame(QPoint(100, 1060), QSize(340, 500), QRect(0, 0, 1920, 1080)),
              QRect(100, 580, 340, 500));
}

// Many patches: the panel stands within the screen, makes the rows in view and near it, and scrolls to its
// last row, the system output and the profiles; the footer stays in view throughout.
TEST_F(MenuBarPanelTest, ManyPatchesScrollWithinTheScreenWithTheFooterInView) {
    const auto within = [](QWidget& part, QWidget& frame) {
        return frame.rect().contains(QRect(part.mapTo(&frame, QPoint(0, 0)), part.size()));
    };
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (const int count : {30, 1000}) {
        std::vector<PatchConfig> patches;
        for (int i = 1; i <= count; ++i) patches.push_back(PatchConfig{.name = "Gerät " + std::to_string(i)});
        writeDevicesFile(patches);
        // The previous round's window lives inside the loop body and is gone by now, so no window
        // is using the store when it is replaced.
        devices = makeDevices();
        MenuBarPanelWindow window(presence, MeterWatch::shared(), [this]() -> DevicesStore& { return *devices; },
                                  receivers, {});
        window.showAt(QPoint(40, 40));
        test::settle();
        MenuBarPanel& shown = window.panel();
        EXPECT_TRUE(screen.contains(window.frameGeometry())) << count << " patches: " << window.height() << " high";
        for (PanelButton* button : shown.footerButtons()) EXPECT_TRUE(within(*button, window)) << count;
        QWidget& view = *shown.scrollArea()->viewport();
        const auto made = [&] {
            // The list has an entry for each patch, null where no row has been made; the pointer
            // itself serves as the condition.
            return std::count_if(shown.patchRows().begin(), shown.patchRows().end(), [](auto* row) { return row; });
        };
        ASSERT_EQ(shown.patchRows().size(), static_cast<std::size_t>(count));
        ASSERT_TRUE(shown.patchRows().front());
        EXPECT_TRUE(within(*shown.patchRows().front(), view));
        // Three screen heights of rows 38 high: the part in view and one screen on either side. On
        // a screen 800 high that is 2400 / 38 = 63 rows, whatever the number of patches.
        EXPECT_LE(made(), 3 * screen.height() / 38) << "the rows in view and within a screen of it";

        // Scrolled to the end: the last row, the system output and the profiles in view, the footer still.
        QScrollBar& bar = *shown.scrollArea()->verticalScrollBar();
        bar.triggerAction(QAbstractSlider::SliderToMaximum);
        test::settle();
        // Null until scrolling brings it near, so it is fetched after the jump to the end and the
        // settle().
        MenuBarPatchRow* last = shown.patchRows().back();
        ASSERT_TRUE(last) << count;
        EXPECT_EQ(last->store().name(), "Gerät " + std::to_string(count));
        EXPECT_TRUE(within(*last, view)) << count;
        EXPECT_TRUE(within(*shown.systemOutputRow(), view)) << count;
        EXPECT_TRUE(within(*shown.quickConfigRow(), view)) << count;
        for (PanelButton* button : shown.footerButtons()) EXPECT_TRUE(within(*button, window)) << count;
        EXPECT_LE(made(), 3 * screen.height() / 38) << "the rows far above went";
        test::saveScreenshot(window, "menu-bar-panel-" + std::to_string(count) + "-patches-end");
        window.hide();
        test::settle();
    }
}

// Like a menu: Escape closes the panel, and so does a click outside it; that click on the tray icon
// does not open it again at once.
TEST_F(MenuBarPanelTest, EscapeAndAClickElsewhereCloseThePanel) {
    writeDevicesFile(std::vector<PatchConfig>{patch("Podcast")});
    devices = makeDevices();
    MenuBarPanelWindow window(presence, MeterWatch::shared(), [this]() -> DevicesStore& { return *devices; }, receivers,
                              {});
    window.showAt(QPoint(40, 40));
    test::settle();
    ASSERT_TRUE(window.isVisible());
    QTest::keyClick(&window, Qt::Key_Escape);
    test::settle();
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(presence.isOpen());
    EXPECT_TRUE(window.justClosed());

    QWidget elsewhere;
    elsewhere.setGeometry(600, 600, 200, 200);
    elsewhere.show();
    window.showAt(QPoint(40, 40));
    test::settle();
    ASSERT_TRUE(window.isVisible());
    // Sent to the native window and not to the widget, so that Qt routes the click as it would a
    // real one; given to the widget directly it could miss the handling that closes the panel.
    QTest::mouseClick(elsewhere.windowHandle(), Qt::LeftButton, {}, QPoint(100, 100));
    test::settle();
    EXPECT_FALSE(window.isVisible());
}

}  // namespace
}  // namespace fw

namespace fw {
namespace {

TEST_F(MenuBarPanelTest, AFailedSaveShowsUnderTheHeaderUntilItSucceeds) {
    writeDevicesFile(std::vector<PatchConfig>{patch("Podcast", true), patch("Spiele")});
    devices = makeDevices();
    devices->requestMicAndRefreshAll();
    test::advanceUI(3s);
    // After the store's own start-up saves, which report themselves stored.
    SaveHealth::shared().failed("devices.json", "Kein Speicherplatz auf dem Gerät");
    MenuBarPanelWindow window(presence, MeterWatch::shared(), [this]() -> DevicesStore& { return *devices; }, receivers,
                              {});
    window.showAt(QPoint(40, 40));
    test::advanceUI(700ms);
    // Kept for most of the test: the row is hidden and shown again as failures come and go, not
    // made anew. It must not be used after the presence closes below.
    SaveFailureRow* row = window.panel().saveFailureRow();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->text(), QStringLiteral("Änderungen werden nicht gespeichert — devices.json: Kein Speicherplatz auf dem Gerät"));
    EXPECT_TRUE(row->isVisible());
    QWidget& firstRow = *window.panel().patchRows().front();
    EXPECT_LT(row->mapTo(&window, row->rect().bottomLeft()).y(), firstRow.mapTo(&window, QPoint(0, 0)).y());
    const QImage failing = test::saveScreenshot(window, "menu-bar-panel-save-failed");
    EXPECT_EQ(failing.width(), MenuBarPanel::panelWidth);

    // A second file joins the same line behind the first, and each name has to succeed before its
    // part goes.
    SaveHealth::shared().failed("scenarios.json", "Keine Berechtigung");
    test::settle();
    EXPECT_EQ(row->text(), QStringLiteral("Änderungen werden nicht gespeichert — devices.json: Kein Speicherplatz auf dem "
                                          "Gerät · scenarios.json: Keine Berechtigung"));
    SaveHealth::shared().succeeded("devices.json");
    SaveHealth::shared().succeeded("scenarios.json");
    test::advanceUI(100ms);
    EXPECT_TRUE(row->isHidden());
    EXPECT_LT(test::saveScreenshot(window, "menu-bar-panel-saved").height(), failing.height()) << "the panel shrinks back";

    // Stored data set aside is told in the same row, below a failed save, until it is dismissed.
    const std::string setAside = "Die Szenarien waren nicht lesbar und liegen jetzt als „scenarios.json.corrupt-"
                                 "2026-01-01T00:00:00Z“ daneben — die Liste der Szenarien beginnt leer.";
    LoadNotices::shared().post("scenarios.json", setAside);
    // Posted after the notice yet shown above it: the order of the two lines goes by kind, not by
    // time.
    SaveHealth::shared().failed("devices.json", "Keine Berechtigung");
    test::advanceUI(100ms);
    EXPECT_EQ(row->text(), QString::fromStdString("Änderungen werden nicht gespeichert — devices.json: Keine Berechtigung\n" +
                                                  setAside));
    test::saveScreenshot(window, "menu-bar-panel-set-aside");
    SaveHealth::shared().succeeded("devices.json");
    LoadNotices::shared().dismiss();
    test::advanceUI(100ms);
    EXPECT_TRUE(row->isHidden());

    // Closed, nothing of it exists and nothing follows the failures.
    presence.setOpen(false);
    test::settle();
    EXPECT_EQ(window.panel().saveFailureRow(), nullptr);
    SaveHealth::shared().failed("devices.json", "Kein Speicherplatz auf dem Gerät");
    // Counts what still listens: closing has to end both connections, or a later failure would
    // reach a row that no longer exists.
    EXPECT_EQ(SaveHealth::shared().changed.connectionCount(), 0u);
    EXPECT_EQ(LoadNotices::shared().changed.connectionCount(), 0u);
}

TEST_F(MenuBarPanelTest, ScreenshotsOfThePanelFoldedAndUnfolded) {
    PatchConfig podcast = patch("Podcast", true);
    podcast.sources.push_back(program("org.example.player7"));
    // The program must be playing for its source to carry sound, so that the unfolded picture
    // shows two live sources.
    startPlayingProgram(7, SimulatedSignal::sine(220, 0.3f));
    PatchConfig games = patch("Spiele");
    games.outputGain = 0.6f;
    PatchConfig music = patch("Musik");
    music.outputMuted = true;
    writeDevicesFile(std::vector<PatchConfig>{podcast, games, music});
    devices = makeDevices();
    devices->requestMicAndRefreshAll();
    test::advanceUI(3s);
    store(0).createLinkGroup(LinkGroup::Kind::source, "Stimmen", {"mic", "org.example.player7"});
    store(0).setOutputGain(0.7f);
    devices->recordNewScenario("Sendung", "mic.fill");
    devices->recordNewScenario("Zocken", "gamecontroller.fill");

    MenuBarPanelWindow window(presence, MeterWatch::shared(), [this]() -> DevicesStore& { return *devices; }, receivers,
                              {});
    window.showAt(QPoint(40, 40));
    test::advanceUI(700ms);
    const QImage folded = test::saveScreenshot(window, "menu-bar-panel");
    EXPECT_EQ(folded.width(), MenuBarPanel::panelWidth);

    window.panel().patchRows().front()->chevron().click();
    test::advanceUI(700ms);
    const QImage unfolded = test::saveScreenshot(window, "menu-bar-panel-unfolded");
    // Unfolding may only add height. The width is fixed, as the folded picture has just shown.
    EXPECT_GT(unfolded.height(), folded.height());
}

}  // namespace
}  // namespace fw
