// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <QApplication>
#include <QComboBox>
#include <QWheelEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <functional>

#include "App/Shell/AppLanguage.hpp"
#include "Foundation/UserDefaults.hpp"
#include "UI/Settings/DriverSection.hpp"
#include "UI/Settings/GeneralSettingsTab.hpp"
#include "UI/Settings/SettingsSection.hpp"
#include "UI/Settings/ToggleSwitch.hpp"
#include "UI/Settings/SettingsTestSupport.hpp"

namespace fw {
namespace {

using test::answerAlert;
using test::writeDriverBundle;
using test::settle;
using test::shownAlert;

// Drives the general settings tab through its real widgets, in a window built by the shared
// fixture. Clicks and keys go in; the outcome is read back from the stored defaults, the fixture's
// counters, the login item and the journal of the driver fakes. Values and files that the tab
// should show on opening are put in place before open(), which builds the window. After a change
// the tests call settle() before they look at alerts or at text that is drawn later.
class GeneralSettingsTest : public test::SettingsTest {
protected:
    // Valid only after open(), which creates the window; a second open() replaces the window and
    // leaves earlier references to its widgets dangling.
    GeneralSettingsTab& tab() { return window->general(); }
    UserDefaults& defaults = UserDefaults::standard();
};

TEST_F(GeneralSettingsTest, OpeningShowsTheDefaultsAndChangesNothing) {
    SettingsWindow& settings = open();
    EXPECT_EQ(settings.size(), QSize(520, 600));
    EXPECT_EQ(settings.tabs().currentIndex(), 0);
    EXPECT_EQ(settings.tabs().tabText(0), QStringLiteral("Allgemein"));

    EXPECT_FALSE(tab().launchAtLoginSwitch().isChecked());
    EXPECT_TRUE(tab().menuBarIconSwitch().isChecked());
    EXPECT_FALSE(tab().pluginsOutOfProcessSwitch().isChecked());
    EXPECT_EQ(tab().languagePicker().currentText(), QStringLiteral("Wie das System"));
    EXPECT_TRUE(tab().feedbackSoundsSwitch().isChecked());
    EXPECT_TRUE(tab().perceptualTaperButton().isChecked());
    // Position 2 is 256 frames, the default for an unstored IO buffer size; position 0 would claim
    // the automatic setting.
    EXPECT_EQ(tab().ioSlider().value(), 2);
    EXPECT_EQ(tab().ioCaption().text(), QStringLiteral("256 Frames ≈ 5.3 ms pro Zyklus."));
    EXPECT_EQ(tab().primeSlider().value(), 0);
    EXPECT_TRUE(tab().primeCaption().text().startsWith(QStringLiteral("Automatisch")));
    EXPECT_EQ(tab().controlRebuildPicker().currentText(), QStringLiteral("alle 200 ms"));
    EXPECT_FALSE(tab().streamDeckSection().isVisible()) << "no Stream Deck application on this desktop";

    // No handler ran for the values the tab opened with.
    EXPECT_TRUE(sounds.played.empty());
    EXPECT_FALSE(shownAlert());
    EXPECT_EQ(iconSwitchedOff, 0);
    // The login item is a file, so a handler that ran on opening would show up here and not in the
    // defaults.
    EXPECT_FALSE(std::filesystem::exists(loginItem.entryPath()));
    // Asks for the raw object, because a typed reading could return a default and hide whether the
    // key was written.
    for (const char* key : {"menuBarIconEnabled", "pluginsOutOfProcess", "appLanguage", "feedbackSoundsEnabled",
                            "gainTaperLinear", "ioBufferFrames", "primeFrames", "controlStateRebuildMs"})
        EXPECT_FALSE(defaults.object(key)) << key << " was written";
    // The command runner, the scripted alerts and the fake devices share this journal, so one
    // check covers them all.
    EXPECT_TRUE(journal.empty());
}

TEST_F(GeneralSettingsTest, EachUserChangeStoresItsSettingAndRunsItsAction) {
    open();
    // Clicked twice, so that the login item is checked both on and off and the test ends without
    // one.
    tab().launchAtLoginSwitch().click();
    EXPECT_TRUE(loginItem.isEnabled());
    tab().launchAtLoginSwitch().click();
    EXPECT_FALSE(loginItem.isEnabled());

    tab().menuBarIconSwitch().click();
    EXPECT_EQ(defaults.boolValue("menuBarIconEnabled"), false);
    EXPECT_EQ(iconSwitchedOff, 1) << "off makes the program regular with its icon";
    tab().menuBarIconSwitch().click();
    EXPECT_EQ(defaults.boolValue("menuBarIconEnabled"), true);
    EXPECT_EQ(iconSwitchedOff, 1) << "on does nothing more";

    tab().feedbackSoundsSwitch().click();
    EXPECT_EQ(defaults.boolValue("feedbackSoundsEnabled"), false);
    // Checked between the two clicks, since a sound played on switching off would otherwise blend
    // into the one expected next.
    EXPECT_TRUE(sounds.played.empty());
    tab().feedbackSoundsSwitch().click();
    EXPECT_EQ(sounds.played, std::vector{AppSoundFeedback::Event::cableConnected}) << "a sample when switched on";

    tab().pluginsOutOfProcessSwitch().click();
    EXPECT_EQ(defaults.boolValue("pluginsOutOfProcess"), true);
    tab().linearTaperButton().click();
    EXPECT_EQ(defaults.boolValue("gainTaperLinear"), true);
    tab().perceptualTaperButton().click();
    EXPECT_EQ(defaults.boolValue("gainTaperLinear"), false);

    tab().ioSlider().setFocus();
    // Home takes the slider from 2 to its first position, which stores 0 frames. The value is in
    // the defaults at once, while the caption is read after settle().
    QTest::keyClick(&tab().ioSlider(), Qt::Key_Home);
    EXPECT_EQ(defaults.integerValue("ioBufferFrames"), 0);
    settle();
    EXPECT_EQ(tab().ioCaption().text(), QStringLiteral("Automatisch — System-Default bleibt unangetastet."));
    // One step right of 0 is 768 frames, the second entry of the prime table.
    QTest::keyClick(&tab().primeSlider(), Qt::Key_Right);
    EXPECT_EQ(defaults.integerValue("primeFrames"), 768);

    // Emits the picker's signal directly, as a user's choice would. The handler must take the
    // entry from the signal's argument, because the picker's current index has not moved; entry 4
    // stands for 0 ms.
    tab().controlRebuildPicker().activated(4);
    EXPECT_EQ(defaults.integerValue("controlStateRebuildMs"), 0);
}

TEST_F(GeneralSettingsTest, AStoredFrameCountOffTheStepsIsShownUntilTheSliderIsMoved) {
    // Neither count is a step of its slider: 384 falls to IO position 0, and 896 lies midway
    // between 768 and 1024 and takes the lower, position 1. The captions still name the stored
    // counts, 896 / 48 giving 18.7 ms.
    defaults.set("ioBufferFrames", std::int64_t(384));
    defaults.set("primeFrames", std::int64_t(896));
    open();
    EXPECT_EQ(tab().ioSlider().value(), 0);
    EXPECT_EQ(tab().ioCaption().text(), QStringLiteral("384 Frames ≈ 8.0 ms pro Zyklus."));
    EXPECT_EQ(tab().primeSlider().value(), 1);
    EXPECT_TRUE(tab().primeCaption().text().startsWith(QStringLiteral("896 Frames ≈ 18.7 ms")));
    // Setting the slider's position on opening must not write that position's step back over the
    // stored count.
    EXPECT_EQ(defaults.integerValue("ioBufferFrames"), 384);

    // The move starts from the slider's position and not from the stored count: 0 goes to 1, and
    // 128 replaces 384.
    QTest::keyClick(&tab().ioSlider(), Qt::Key_Right);
    EXPECT_EQ(defaults.integerValue("ioBufferFrames"), 128);
}

// The wheel over a slider or picker the user has not picked scrolls the page past it, also where the wheel
// itself would give a picker the focus; picked with a click or Tab, it turns it.
TEST_F(GeneralSettingsTest, TheWheelScrollsPastSlidersAndPickersWithoutFocus) {
    SettingsWindow& settings = open();
    settings.activateWindow();
    // A widget reports focus only in the active window, so without this wait the focus checks
    // below would mean nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&settings));
    struct Case {
        const char* what;
        QWidget& control;
        // Reads the value afresh at each call, which lets a slider and a picker share one loop.
        std::function<int()> shown;
        const char* key;
    };
    const Case cases[] = {
        {"a slider", tab().primeSlider(), [&] { return tab().primeSlider().value(); }, "primeFrames"},
        {"a picker", tab().controlRebuildPicker(), [&] { return tab().controlRebuildPicker().currentIndex(); },
         "controlStateRebuildMs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Climbs from the control to the nearest scroll area around it, the one that should take
        // the wheel instead.
        QScrollArea* page = nullptr;
        for (QWidget* w = c.control.parentWidget(); w && !page; w = w->parentWidget())
            page = qobject_cast<QScrollArea*>(w);
        ASSERT_NE(page, nullptr);
        // Back to the top for each control, so that a position above 0 can come only from this
        // pass's wheel turns.
        page->verticalScrollBar()->setValue(0);
        const int before = c.shown();
        const auto saved = defaults.integerValue(c.key);
        // Two notches, because a first one that gave the control focus would let the second change
        // its value.
        for (int notch = 0; notch < 2; ++notch) test::turnWheel(c.control, QPoint(5, 5), -1);
        EXPECT_EQ(c.shown(), before);
        EXPECT_EQ(defaults.integerValue(c.key), saved) << "nothing is saved";
        EXPECT_FALSE(c.control.hasFocus()) << "the wheel gives no focus";
        EXPECT_GT(page->verticalScrollBar()->value(), 0) << "the page scrolled instead";

        // Stands for a user picking the control with Tab, after which the wheel belongs to it.
        c.control.setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(c.control.hasFocus());
        // Turned the other way this time: the slider rests at its minimum, 0, and a further
        // downward turn could not move it.
        test::turnWheel(c.control, QPoint(5, 5), 1);
        EXPECT_NE(c.shown(), before);
    }
}

TEST_F(GeneralSettingsTest, AFailedLoginItemChangeShowsWhatTheDesktopWillDo) {
    // A plain file takes the place of the autostart folder, so the login entry can't be written
    // there. It has to be there before the click.
    FileIO::writeAtomically(home() / "autostart", std::string_view("a file where the folder should be"));
    open();
    tab().launchAtLoginSwitch().click();
    settle();
    // The switch goes back to off, because it shows the state reached and not the one asked for.
    EXPECT_FALSE(tab().launchAtLoginSwitch().isChecked());
    EXPECT_FALSE(shownAlert());
}

TEST_F(GeneralSettingsTest, AChosenLanguageAsksToRestartAndLaterPutsTheOldChoiceBack) {
    open();
    QComboBox& picker = tab().languagePicker();
    // setCurrentIndex alone doesn't emit activated, which Qt keeps for the user's own choice, so
    // the signal follows by hand.
    picker.setCurrentIndex(1);
    picker.activated(1);  // "Deutsch"
    settle();
    ASSERT_TRUE(shownAlert());
    EXPECT_EQ(shownAlert()->text(), QStringLiteral("Sprache wechseln?"));
    // The choice is stored before the question is answered; the answer then decides whether it
    // stays.
    EXPECT_EQ(defaults.stringValue("appLanguage"), "de");

    answerAlert(QStringLiteral("Später"));
    EXPECT_EQ(defaults.stringValue("appLanguage"), "");
    EXPECT_EQ(picker.currentText(), QStringLiteral("Wie das System"));
    EXPECT_FALSE(shownAlert()) << "putting the old choice back asks nothing";
    // AppleLanguages is written only with the restart, so a postponed change leaves no trace in
    // it.
    EXPECT_FALSE(defaults.object("AppleLanguages"));
    EXPECT_EQ(relaunches, 0);

    picker.activated(2);  // "English"
    settle();
    answerAlert(QStringLiteral("Jetzt neu starten"));
    EXPECT_EQ(defaults.stringArrayValue("AppleLanguages"), std::vector<std::string>{"en"});
    EXPECT_EQ(relaunches, 1);

    picker.activated(0);  // back to the system's language
    settle();
    answerAlert(QStringLiteral("Jetzt neu starten"));
    // Following the system means having no AppleLanguages entry at all, so the "en" from the step
    // before must be removed and not overwritten.
    EXPECT_FALSE(defaults.object("AppleLanguages"));
    EXPECT_EQ(relaunches, 2);

    picker.activated(0);  // the same again: no change, no question
    settle();
    EXPECT_FALSE(shownAlert());
}

TEST_F(GeneralSettingsTest, RemovingTheDriverAsksFirstAndRefreshesThePatchesLater) {
    // Installed 1.0.0 against shipped 1.2.0 makes the button offer an update. Both bundles are
    // written before the window opens and reads them.
    writeDriverBundle(home() / "HAL", "1.0.0");
    writeDriverBundle(home() / "Program/Resources", "1.2.0");
    open();
    DriverSection& section = tab().driverSection();
    EXPECT_EQ(section.model().installedText, "1.0.0 (nicht geladen)");
    EXPECT_EQ(section.installButton().text(), QStringLiteral("Treiber aktualisieren …"));
    EXPECT_TRUE(section.removeButton().isEnabled());

    section.removeButton().click();
    settle();
    answerAlert(QStringLiteral("Abbrechen"));
    // Five seconds is twice the delay of the refresh checked below, so one scheduled in spite of
    // the cancel would have reached the journal.
    test::advanceUI(fromSeconds(5));
    EXPECT_TRUE(journal.empty()) << "cancelled: nothing runs, nothing is scheduled";

    // The answer has to be set before the confirmation, which runs the command straight away.
    runner.answer = PrivilegedResult{};
    section.removeButton().click();
    settle();
    EXPECT_EQ(shownAlert()->informativeText().contains(QString::fromStdString((home() / "HAL").string())), true);
    answerAlert(QStringLiteral("Entfernen"));
    ASSERT_EQ(runner.commands, std::vector{driver.removeCommand()});
    const auto refreshes = [this] {
        return std::count_if(journal.begin(), journal.end(), [](const std::string& e) { return e.ends_with(" refresh"); });
    };
    // The refresh comes 2.5 seconds after the removal: nothing yet at 2.4, exactly one after the
    // last 0.1.
    test::advanceUI(fromSeconds(2.4));
    EXPECT_EQ(refreshes(), 0);
    test::advanceUI(fromSeconds(0.1));
    EXPECT_EQ(refreshes(), 1);
}

TEST_F(GeneralSettingsTest, AFailedRemovalIsReportedAndACancelledOneIsNot) {
    writeDriverBundle(home() / "HAL", "1.0.0");
    open();
    struct Case {
        PrivilegedResult result;
        bool reported;
    };
    // The cancelled result comes first and must leave no box behind, so the box seen in the second
    // pass belongs to the failure.
    for (const Case c : {Case{{PrivilegedResult::Outcome::cancelled, 126}, false},
                         Case{{PrivilegedResult::Outcome::failed, 1}, true}}) {
        runner.answer = c.result;
        tab().driverSection().removeButton().click();
        settle();
        answerAlert(QStringLiteral("Entfernen"));
        // The confirmation is gone once it is answered, so a box still shown here is the failure
        // report.
        EXPECT_EQ(shownAlert() != nullptr, c.reported);
        if (QMessageBox* box = shownAlert()) {
            EXPECT_EQ(box->text(), QStringLiteral("Treiber-Entfernung fehlgeschlagen"));
            box->close();
            settle();
        }
    }
}

TEST_F(GeneralSettingsTest, TheStreamDeckSectionShowsWhileItsApplicationIsThere) {
    // Written before open(), as the section's visibility is decided from this desktop entry.
    FileIO::writeAtomically(home() / "applications/com.elgato.StreamDeck.desktop", std::string_view("[Desktop Entry]\n"));
    open();
    EXPECT_TRUE(tab().streamDeckSection().isVisible());
    EXPECT_EQ(tab().streamDeckButton().text(), QStringLiteral("Stream-Deck-Plugin installieren …"));
    EXPECT_FALSE(tab().streamDeckButton().isEnabled()) << "the program carries no package here";

    // Both files appear while the window is open and nothing watches for them. The plugin folder
    // changes the label and the package enables the button, but not before refreshLookups() reads
    // the disk again.
    std::filesystem::create_directories(home() / "com.elgato.StreamDeck/Plugins/design.kelvane.ferrowave.sdPlugin");
    FileIO::writeAtomically(home() / "Ferrowave.streamDeckPlugin", std::string_view("zip"));
    EXPECT_EQ(tab().streamDeckButton().text(), QStringLiteral("Stream-Deck-Plugin installieren …")) << "until drawn again";
    tab().refreshLookups();
    EXPECT_EQ(tab().streamDeckButton().text(), QStringLiteral("Stream-Deck-Plugin aktualisieren …"));
    EXPECT_TRUE(tab().streamDeckButton().isEnabled());
}

TEST_F(GeneralSettingsTest, TheGeneralTabAsAUserSeesIt) {
    // Checks little beyond finding the page: it saves pictures of the top, middle and end. Equal
    // driver versions and a Stream Deck entry put both sections into the page.
    writeDriverBundle(home() / "HAL", "1.0.0");
    writeDriverBundle(home() / "Program/Resources", "1.0.0");
    FileIO::writeAtomically(home() / "applications/com.elgato.StreamDeck.desktop", std::string_view("[Desktop Entry]\n"));
    SettingsWindow& settings = open();
    test::saveScreenshot(settings, "settings-general");
    auto* page = tab().findChild<QScrollArea*>();
    ASSERT_TRUE(page);
    page->verticalScrollBar()->setValue(page->verticalScrollBar()->maximum() / 2);
    // Lets the page draw at its new scroll position before the picture is taken.
    settle();
    test::saveScreenshot(settings, "settings-general-middle");
    page->verticalScrollBar()->setValue(page->verticalScrollBar()->maximum());
    settle();
    test::saveScreenshot(settings, "settings-general-end");
}

}  // namespace
}  // namespace fw
