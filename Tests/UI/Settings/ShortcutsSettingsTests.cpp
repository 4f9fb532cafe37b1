// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <QComboBox>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>

#include "App/PatchRuntime/GraphStore.hpp"
#include "Foundation/FileIO.hpp"
#include "Foundation/Json.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/UserDefaults.hpp"
#include "UI/Hotkeys/HotkeyRecorderButton.hpp"
#include "UI/Settings/SettingsSection.hpp"
#include "UI/Settings/SettingsTestSupport.hpp"
#include "UI/Settings/ShortcutsSettingsModel.hpp"
#include "UI/Settings/ShortcutsSettingsTab.hpp"
#include "UI/Settings/ToggleSwitch.hpp"

namespace fw {
namespace {

using Action = HotkeyAction;
using test::settle;
// Tests the shortcuts settings on two levels: the functions that work out target choices and row
// states, and the tab in a real window. Both read the GlobalHotkeys registry, which registers its
// bindings with a fake desktop. The tab's edits go into the registry, and its rows follow the
// registry's changes once settle() has run. Key combinations that the fake should refuse are
// entered before the bindings are registered. The tab tests call open() before they touch a
// widget.
constexpr std::uint32_t kCmdOption = HotkeyBinding::cmdKey | HotkeyBinding::optionKey;

// "Podcast" with a microphone named by its device, one gone from the system, one named by the user
// and two programs; "Spiele" with programs only.
class ShortcutsSettingsTest : public test::SettingsTest {
protected:
    // Writes the file that a DevicesStore loads its patches from, so it must run before the store
    // under test is built.
    static void writePatches() {
        PatchEndpoint named{.uid = "m2", .displayName = "Moderation"};
        PatchConfig podcast{.name = "Podcast",
                            .sources = {{.uid = "usb-mic"},
                                        {.uid = "ghost"},
                                        named,
                                        {.uid = "org.example.Music", .kind = PatchEndpoint::Kind::app},
                                        {.uid = "fw.system-audio", .kind = PatchEndpoint::Kind::app}}};
        PatchConfig games{.name = "Spiele",
                          .sources = {{.uid = "org.example.Game", .kind = PatchEndpoint::Kind::app}}};
        FileIO::writeAtomically(Paths::applicationSupport() / "devices.json",
                                JsonCoding::encode(std::vector<PatchConfig>{podcast, games}).dump());
    }

    /// The device store of the patches above, with its device lists read.
    std::unique_ptr<DevicesStore> makePatches() {
        // The microphone joins the simulated hardware before the store reads its device lists.
        // "ghost" is never added, which makes it the source that is gone from the system.
        SimulatedDeviceSpec mic{.uid = "usb-mic", .name = "USB Mic", .inputStreams = {1}};
        SimulatedHardware::shared().addDevice(mic);
        writePatches();
        // A second store is needed because the fixture's own was built with the fixture, before
        // the patches were written.
        auto store = std::make_unique<DevicesStore>(ProgramServices::devicesStore());
        store->requestMicAndRefreshAll();
        settle();
        return store;
    }

    // Reduces the choices to their texts, so one comparison checks wording, order and number
    // together.
    static std::vector<std::string> labels(const std::vector<ShortcutsSettings::TargetChoice>& choices) {
        std::vector<std::string> result;
        for (const auto& choice : choices) result.push_back(choice.label);
        return result;
    }

    // Brings the shortcuts page, the third tab, to the front and lets it draw before handing it
    // out; visibility checks need the page in front. Needs open() first.
    ShortcutsSettingsTab& tab() {
        window->tabs().setCurrentIndex(2);
        settle();
        return window->shortcuts();
    }
};

TEST_F(ShortcutsSettingsTest, MicrophoneActionsOfferTheHardwareInputsAndTheOthersThePatches) {
    const auto store = makePatches();
    // Podcast's five sources give three entries, since its two programs are dropped, and Spiele
    // gives none. A user's name wins over the device's, and a device that is gone is listed by its
    // uid.
    EXPECT_EQ(labels(ShortcutsSettings::targets(Action::pushToTalk, *store)),
              (std::vector<std::string>{"Alle Mikrofone", "USB Mic · Podcast", "ghost · Podcast", "Moderation · Podcast"}));
    // Entry 0 stands for all microphones, so the first single one is entry 1, addressed by its
    // patch's id and its uid.
    EXPECT_EQ(ShortcutsSettings::targets(Action::micMute, *store)[1].target,
              HotkeyTarget::source(store->devices()[0]->id(), "usb-mic"));
    EXPECT_EQ(labels(ShortcutsSettings::targets(Action::masterUp, *store)),
              (std::vector<std::string>{"Aktives Gerät", "Podcast", "Spiele"}));
    // Entry 0 is the active device, so the patches sit one place later: entry 2 is the store's
    // second patch.
    EXPECT_EQ(ShortcutsSettings::targets(Action::patchToggle, *store)[2].target,
              HotkeyTarget::device(store->devices()[1]->id()));
}

TEST_F(ShortcutsSettingsTest, ARowShowsAConflictBeforeAFailureAndAFailureOnlyWhileSwitchedOn) {
    using Kind = ShortcutsSettings::Callout::Kind;
    // Marked as taken before the sync, which tries to register the combination and meets the
    // refusal.
    desktopKeys.takenElsewhere.insert({29, kCmdOption});  // master mute's ⌥⌘0
    hotkeys.syncFromDefaults();
    auto row = ShortcutsSettings::actionRow(Action::masterMute, hotkeys, devices, true);
    ASSERT_TRUE(row.callout);
    EXPECT_EQ(row.callout->kind, Kind::failed);
    EXPECT_EQ(row.callout->message, "Konnte nicht registriert werden — vermutlich von einer anderen App oder vom System belegt.");
    // The last argument is the master switch: with it off, the failure recorded by the sync is
    // still there but isn't shown.
    EXPECT_FALSE(ShortcutsSettings::actionRow(Action::masterMute, hotkeys, devices, false).callout);

    // Gives the microphone action master mute's key and keeps its own modifiers, which are the
    // same, so both now want ⌥⌘0.
    HotkeyBinding same = defaultBinding(Action::micMute);
    same.keyCode = 29;
    hotkeys.setBinding(same, Action::micMute);
    row = ShortcutsSettings::actionRow(Action::masterMute, hotkeys, devices, true);
    ASSERT_TRUE(row.callout);
    // The combination is still taken on the desktop, but a row has room for one callout and the
    // conflict wins.
    EXPECT_EQ(row.callout->kind, Kind::conflict);
    EXPECT_EQ(row.callout->message, "Auch belegt mit: Mikrofone stumm");
    // Asked with the switch off: a conflict lies in the bindings themselves and doesn't depend on
    // registration. Each side names the other.
    EXPECT_EQ(ShortcutsSettings::actionRow(Action::micMute, hotkeys, devices, false).callout->message,
              "Auch belegt mit: Master stumm");
}

TEST_F(ShortcutsSettingsTest, ResetAndPickersFollowAllFourFieldsOfTheBinding) {
    // A fresh id that belongs to no patch, as if the target had been deleted.
    const UUID gone = UUID::random();
    auto row = ShortcutsSettings::actionRow(Action::masterUp, hotkeys, devices, true);
    EXPECT_FALSE(row.resetEnabled);
    EXPECT_EQ(row.targetIndex, 0u);
    // Untouched, the action aims at entry 0, the active device, and steps by entry 2, which is 5
    // percent.
    EXPECT_EQ(row.stepIndex, 2u);

    hotkeys.setTarget(HotkeyTarget::device(gone), Action::masterUp);
    // 7 percent is a valid stored step but not one of the picker's entries, so the row has no
    // index for it.
    hotkeys.setStep(7, Action::masterUp);
    row = ShortcutsSettings::actionRow(Action::masterUp, hotkeys, devices, true);
    EXPECT_TRUE(row.resetEnabled) << "keys unchanged, target and step not";
    EXPECT_EQ(row.targetIndex, std::nullopt) << "a patch that is gone has no entry";
    EXPECT_EQ(row.stepIndex, std::nullopt);
    EXPECT_EQ(row.binding.target, HotkeyTarget::device(gone)) << "and stays stored";
}

TEST_F(ShortcutsSettingsTest, TheTabEditsThroughTheRegistryAndKeepsTargetAndStepWhenRecording) {
    // The fixture's store already holds a patch without a file written for it.
    const UUID podcast = devices.devices().front()->id();
    open();
    ShortcutsSettingsTab& shortcuts = tab();
    EXPECT_EQ(window->tabs().tabText(2), QStringLiteral("Kurzbefehle"));
    EXPECT_FALSE(shortcuts.cardSection().isVisible()) << "no card hotkeys";

    QComboBox& target = shortcuts.targetPicker(Action::masterUp);
    // Entry 1 is the first patch, after the active device; entry 3 of the step picker is 10
    // percent.
    target.activated(1);
    shortcuts.stepPicker(Action::masterUp)->activated(3);
    settle();
    EXPECT_EQ(hotkeys.binding(Action::masterUp).target, HotkeyTarget::device(podcast));
    EXPECT_EQ(hotkeys.binding(Action::masterUp).stepPercent, 10);
    EXPECT_TRUE(shortcuts.resetButton(Action::masterUp).isEnabled());

    HotkeyRecorderButton& recorder = shortcuts.recorder(Action::masterUp);
    // The click starts the recording and the next key press ends it with a combination.
    QTest::mouseClick(&recorder, Qt::LeftButton);
    QTest::keyClick(&recorder, Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier);
    settle();
    const HotkeyBinding recorded = hotkeys.binding(Action::masterUp);
    EXPECT_EQ(recorded.keyCode, 32u);
    // Qt's Control modifier is stored as cmdKey, while the button's label reads "Strg".
    EXPECT_EQ(recorded.modifiers, HotkeyBinding::cmdKey | HotkeyBinding::shiftKey);
    EXPECT_EQ(recorded.target, HotkeyTarget::device(podcast)) << "kept";
    EXPECT_EQ(recorded.stepPercent, 10) << "kept";
    EXPECT_EQ(shortcuts.recorder(Action::masterUp).label(), QStringLiteral("Strg+Umschalt+U"));
    // Seven is the full set of actions, so the changed one was registered again and no other was
    // lost on the way.
    EXPECT_EQ(desktopKeys.registered.size(), 7u) << "registered again";

    shortcuts.resetButton(Action::masterUp).click();
    settle();
    // Compares the whole binding, since reset must bring back target and step along with the keys.
    EXPECT_EQ(hotkeys.binding(Action::masterUp), defaultBinding(Action::masterUp));
    EXPECT_FALSE(shortcuts.resetButton(Action::masterUp).isEnabled());
    EXPECT_EQ(shortcuts.stepPicker(Action::masterUp)->currentText(), QStringLiteral("5 %"));
}

// Escape closes the settings window as it closes every sheet and panel; while a shortcut is being
// recorded it first ends the recording, and the window stays.
TEST_F(ShortcutsSettingsTest, EscapeEndsARecordingThenClosesTheWindow) {
    open();
    window->tabs().setCurrentIndex(2);
    settle();
    HotkeyRecorderButton& recorder = tab().recorder(Action::masterUp);
    QTest::mouseClick(&recorder, Qt::LeftButton);
    // Without a running recording the first Escape would close the window and the checks below
    // would say nothing about the order.
    ASSERT_TRUE(recorder.isRecording());
    QTest::keyClick(&recorder, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_TRUE(window->isVisible()) << "the first Escape ends the recording only";
    // A recording that is broken off must leave the old binding in place and not an empty one.
    EXPECT_EQ(hotkeys.binding(Action::masterUp), defaultBinding(Action::masterUp));

    // Sent to the same button, which no longer records and so lets the key reach the window.
    QTest::keyClick(&recorder, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(window->isVisible());
}

TEST_F(ShortcutsSettingsTest, TheMasterSwitchGreysTheRowsAndHidesOnlyTheFailures) {
    // Sets up one failure and one conflict: ⌥⌘0 is refused by the desktop, and master up is given
    // master down's key.
    desktopKeys.takenElsewhere.insert({29, kCmdOption});
    HotkeyBinding twice = defaultBinding(Action::masterUp);
    twice.keyCode = 125;  // ⌥⌘↓, master down's
    hotkeys.setBinding(twice, Action::masterUp);
    open();
    ShortcutsSettingsTab& shortcuts = tab();
    ASSERT_TRUE(shortcuts.callout(Action::masterMute));
    EXPECT_TRUE(shortcuts.callout(Action::masterUp));

    shortcuts.enabledSwitch().click();
    settle();
    // The switch for the whole page is stored under this key, whose name speaks of a single
    // hotkey.
    EXPECT_EQ(UserDefaults::standard().boolValue("coughHotkeyEnabled"), false);
    EXPECT_TRUE(desktopKeys.registered.empty());
    EXPECT_FALSE(shortcuts.callout(Action::masterMute)) << "nothing failed while off";
    ASSERT_TRUE(shortcuts.callout(Action::masterUp)) << "conflicts still show";
    EXPECT_EQ(shortcuts.callout(Action::masterUp)->text(), QStringLiteral("Auch belegt mit: Master leiser"));
    EXPECT_FALSE(shortcuts.recorder(Action::micMute).isEnabled());

    shortcuts.enabledSwitch().click();
    settle();
    // One fewer than the full seven, because ⌥⌘0 is still taken; the two actions that share a
    // combination don't lower the count.
    EXPECT_EQ(desktopKeys.registered.size(), 6u);
    EXPECT_TRUE(shortcuts.recorder(Action::micMute).isEnabled());
}

TEST_F(ShortcutsSettingsTest, CardHotkeysAreListedMarkedWhenTheirCardIsGoneAndDeleted) {
    const UUID podcast = devices.devices().front()->id();
    hotkeys.setCardBinding({.keyCode = 18, .modifiers = kCmdOption}, HotkeyCard::pair(podcast, 0), "Kanal 1 & 2");
    // The card's patch id is random, so its target can't be found, and its keys are those of the
    // microphone action. This one row therefore shows both the note and a conflict.
    hotkeys.setCardBinding(defaultBinding(Action::micMute), HotkeyCard::source(UUID::random(), "mic"), "Altes Mikro");
    open();
    ShortcutsSettingsTab& shortcuts = tab();
    // The asserts stop the test before the rows are indexed; a missing row would otherwise be read
    // past the end.
    ASSERT_TRUE(shortcuts.cardSection().isVisible());
    ASSERT_EQ(shortcuts.cardRows().size(), 2u);
    EXPECT_FALSE(shortcuts.cardRows()[0].orphanNote);
    ASSERT_TRUE(shortcuts.cardRows()[1].orphanNote);
    EXPECT_EQ(shortcuts.cardRows()[1].orphanNote->text(), QStringLiteral("Ziel nicht mehr vorhanden"));
    ASSERT_TRUE(shortcuts.cardRows()[1].callout);
    EXPECT_EQ(shortcuts.cardRows()[1].callout->text(), QStringLiteral("Auch belegt mit: Mikrofone stumm"));
    ASSERT_TRUE(shortcuts.callout(Action::micMute));
    EXPECT_EQ(shortcuts.callout(Action::micMute)->text(), QStringLiteral("Auch belegt mit: Altes Mikro"));
    test::saveScreenshot(*window, "settings-shortcuts");
    auto* page = shortcuts.findChild<QScrollArea*>();
    page->verticalScrollBar()->setValue(page->verticalScrollBar()->maximum());
    settle();
    test::saveScreenshot(*window, "settings-shortcuts-end");

    // Deletes the second card first. Its conflict partner, the microphone action, must lose its
    // callout as well, though nobody touched that row.
    shortcuts.cardRows()[1].remove->click();
    settle();
    ASSERT_EQ(shortcuts.cardRows().size(), 1u);
    EXPECT_FALSE(shortcuts.callout(Action::micMute));
    // The rows are fetched again after each deletion, since references from before it may no
    // longer hold.
    shortcuts.cardRows()[0].remove->click();
    settle();
    EXPECT_FALSE(shortcuts.cardSection().isVisible()) << "the last one takes the section with it";
    EXPECT_TRUE(hotkeys.cardBindings().empty());
}

TEST_F(ShortcutsSettingsTest, RowsFollowTheRegistrysOwnChangesAndAFaderStepRedrawsNone) {
    const UUID podcast = devices.devices().front()->id();
    hotkeys.setCardBinding({.keyCode = 18, .modifiers = kCmdOption}, HotkeyCard::pair(podcast, 0), "Kanal 1 & 2");
    hotkeys.setCardBinding({.keyCode = 19, .modifiers = kCmdOption}, HotkeyCard::source(podcast, "usb-mic"), "Mikro");
    open();
    ShortcutsSettingsTab& shortcuts = tab();
    ASSERT_EQ(shortcuts.cardRows().size(), 2u);
    // Keeps the label's address and not its text, so a row that was rebuilt with the same words
    // would still be noticed.
    const QLabel* kept = shortcuts.cardRows()[0].label;
    // Opening has already drawn rows, so the checks below count from here.
    const int before = shortcuts.rowRedrawCount();

    // A gain change goes through the device store, which the rows take their patches from, yet it
    // alters nothing that they show.
    devices.devices().front()->setSourceGain("usb-mic", 0.5f);
    settle();
    EXPECT_EQ(shortcuts.rowRedrawCount(), before) << "a fader step";

    // Changed elsewhere (the inspector, a hot key's own edit): shown without the tab being asked.
    hotkeys.renameCardBinding(HotkeyCard::source(podcast, "usb-mic"), "Stimme");
    settle();
    EXPECT_EQ(shortcuts.cardRows()[1].label->text(), QStringLiteral("Stimme"));
    EXPECT_EQ(shortcuts.cardRows()[0].label, kept) << "the other card's row is kept";
    EXPECT_EQ(shortcuts.rowRedrawCount(), before + 1);

    // Changes one action in the registry directly. The count goes from before + 1 to before + 2,
    // so the neighbouring rows and both card rows stayed as they were.
    hotkeys.setStep(10, Action::masterUp);
    settle();
    EXPECT_EQ(shortcuts.stepPicker(Action::masterUp)->currentText(), QStringLiteral("10 %"));
    EXPECT_EQ(shortcuts.rowRedrawCount(), before + 2) << "only the action's own row";
}

}  // namespace
}  // namespace fw
