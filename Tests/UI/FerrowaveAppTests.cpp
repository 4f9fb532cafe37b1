// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressDialog>
#include <QScreen>
#include <QTest>
#include <cstdlib>
#include <set>

#include "App/Control/Support/LoopbackTestClient.hpp"
#include "App/DeviceStore/ConfigTransferUI.hpp"
#include "App/DeviceStore/DevicesStore.hpp"
#include "App/PatchModel/PatchConfig.hpp"
#include "App/PatchRuntime/GraphStore.hpp"
#include "App/Shell/AppLanguage.hpp"
#include "App/Shell/FirstRunLauncher.hpp"
#include "App/Shell/LoginItem.hpp"
#include "App/Shell/WhatsNew.hpp"
#include "Foundation/FileIO.hpp"
#include "Foundation/Json.hpp"
#include "Foundation/Localization.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Support/Logging/LogCapture.hpp"
#include "Support/TestEnvironment.hpp"
#include "UI/BugReport/BugReportSheet.hpp"
#include "UI/FirstRun/WhatsNewView.hpp"
#include "UI/Meters/MeterWatch.hpp"
#include "UI/Shell/FerrowaveApp.hpp"
#include "UI/Shell/MainWindow.hpp"
#include "UI/Shell/MainWindowGate.hpp"
#include "UI/Shell/MenuBarExtra.hpp"
#include "UI/Support/UITest.hpp"
#include "UI/Theme/Palette.hpp"
#include "UI/Windows/MenuBarPresence.hpp"

namespace fw {
namespace {

using Policy = FerrowaveApp::ActivationPolicy;

// Runs a whole FerrowaveApp inside the test process and checks its windows, dialogs, menus, tray
// icon and saved settings from the outside. Most tests first put stored state in place
// (devices.json, user defaults), then build the app with makeApp, call start() and let
// test::settle() run before they look at widgets. The main window is found through the router by
// its name, and menu items are triggered by their visible German text. Windows are deleted when
// closed, so tests ask for them again after a close or reopen instead of keeping the old pointer.
// Delays are passed with test::advanceUI.
class FerrowaveAppTest : public test::UITest {
protected:
    // Returns the app built but not started, so a test can still look at it or change settings
    // before start(). The tray argument is the answer the app gets about a tray, whatever the
    // desktop running the tests has.
    std::unique_ptr<FerrowaveApp> makeApp(bool tray = true, std::vector<std::string> arguments = {}) {
        FerrowaveApp::Options options;
        options.launch.arguments = std::move(arguments);
        options.singleInstance = false;
        options.trayAvailable = tray;
        options.globalHotkeys = false;
        return std::make_unique<FerrowaveApp>(std::move(options));
    }

    // Null both when the router has no window of that name and when it is of another type. Tests
    // use the null as proof that the window is closed.
    static MainWindow* mainWindow(FerrowaveApp& app) { return dynamic_cast<MainWindow*>(app.router().window("main")); }

    // Matches the full text, including the ellipsis character, in the direct items of each menu;
    // submenus are not searched. Nothing happens when no item matches, so a misspelt text shows up
    // only in the expectations that follow.
    static void chooseMenuItem(MainWindow& window, const QString& text) {
        for (QAction* menu : window.menuBar()->actions())
            for (QAction* item : menu->menu()->actions())
                if (item->text() == text) item->trigger();
    }

    /// The dialogs of kind T shown over the main window.
    template <typename T>
    static std::vector<T*> shown(MainWindow& window) {
        std::vector<T*> found;
        // Goes by the C++ type through dynamic_cast, not by Qt's meta-object, so T needs no
        // Q_OBJECT of its own. Dialogs that exist but are hidden are left out.
        for (QDialog* dialog : window.findChildren<QDialog*>())
            if (auto* sheet = dynamic_cast<T*>(dialog); sheet && sheet->isVisible()) found.push_back(sheet);
        return found;
    }
};

TEST_F(FerrowaveAppTest, TheMainWindowOpensWithTheGraphViewAndResumesThePatchesThatRan) {
    // Has to be on disk before start(), which is when the device store is made. Podcast alone is
    // marked as running; Spiele is the counterpart that must stay stopped.
    FileIO::writeAtomically(Paths::applicationSupport() / "devices.json",
                            JsonCoding::encode(std::vector<PatchConfig>{{.name = "Podcast", .running = true},
                                                                        {.name = "Spiele"}})
                                .dump());
    // Made before the app, so that a rebuild logged during start() is captured too.
    test::LogCapture log;
    auto app = makeApp();
    EXPECT_FALSE(app->hasDevices()) << "the device store comes with the first window that needs it";
    app->start();
    test::settle();

    MainWindow* window = mainWindow(*app);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Ferrowave"));
    // The preferred size is cut to the available area in each direction: 2560×1440 leaves room for
    // the full 1620×780, while 1366×728 is smaller both ways and is used whole.
    EXPECT_EQ(MainWindow::initialSize(QRect(0, 0, 2560, 1440)), QSize(1620, 780));
    EXPECT_EQ(MainWindow::initialSize(QRect(0, 0, 1366, 728)), QSize(1366, 728)) << "within the screen";
    ASSERT_TRUE(window->gate().graphView()) << "a regular window is visible";
    ASSERT_TRUE(app->hasDevices());

    test::advanceUI(fromSeconds(0.5));
    const auto lines = log.messages(FWLog::Category::graph);
    // Compares the whole line with its reason, so none at all means not resumed and two means
    // started twice. The check for Spiele below takes the prefix alone, so a rebuild for whatever
    // reason would fail it.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "rebuild[Podcast] ← Start"), 1) << "resumed once";
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("rebuild[Spiele]"); }), 0);
}

TEST_F(FerrowaveAppTest, TheGateDropsTheGraphViewWhileNoWindowIsVisible) {
    auto app = makeApp();
    app->start();
    test::settle();
    MainWindow* window = mainWindow(*app);
    // A QPointer turns null when its widget is destroyed, so the check after minimising tells a
    // deleted view from one that is merely hidden.
    QPointer<QWidget> first = window->gate().graphView();
    ASSERT_TRUE(first);

    window->showMinimized();
    test::settle();
    EXPECT_FALSE(first) << "minimised: the clear placeholder";
    // The gate itself has to hold the minimum of 900×520, because the graph view is gone at this
    // point and can't supply one.
    EXPECT_GE(window->gate().minimumSize().width(), 900);
    EXPECT_GE(window->gate().minimumSize().height(), 520);

    window->showNormal();
    test::settle();
    EXPECT_TRUE(window->gate().graphView()) << "built anew";
}

TEST_F(FerrowaveAppTest, ClosingTheMainWindowLeavesTheProgramInTheTrayWhenThereIsOne) {
    struct Case {
        const char* what;
        bool tray;
        bool iconEnabled;
        Policy afterClose;
    };
    // Accessory needs both a tray and the icon switched on. With either missing, nothing on the
    // desktop would lead back to the program, so it stays regular.
    const Case cases[] = {
        {"tray and icon on", true, true, Policy::accessory},
        {"icon switched off", true, false, Policy::regular},
        {"no tray on this desktop", false, true, Policy::regular},
    };
    for (const Case& c : cases) {
        // Written before the app of this round is made. The third case also sets it back to true
        // after the second one stored false.
        UserDefaults::standard().set(FerrowaveApp::menuBarIconEnabledKey, c.iconEnabled);
        auto app = makeApp(c.tray);
        app->start();
        test::settle();
        EXPECT_EQ(app->menuBarExtra().isPresent(), c.tray && c.iconEnabled) << c.what;
        mainWindow(*app)->close();
        test::settle();
        EXPECT_FALSE(mainWindow(*app)) << c.what << ": a closed window goes with its content";
        EXPECT_EQ(app->activationPolicy(), c.afterClose) << c.what;

        // Another start asks for the window: it comes back, and the program is regular again.
        app->delegate().showExisting();
        test::settle();
        EXPECT_TRUE(mainWindow(*app) && mainWindow(*app)->isVisible()) << c.what;
        EXPECT_EQ(app->activationPolicy(), Policy::regular) << c.what;
    }
}

// The autostart entry's start: in the tray with the patches that ran playing again, as the setting
// promises; where no tray would show the program, with its window as any start.
TEST_F(FerrowaveAppTest, StartedAtLoginItStaysInTheTrayAndResumesThePatchesThatRan) {
    struct Case {
        const char* what;
        bool tray;
        bool iconEnabled;
        bool window;
    };
    // The last column is the opposite of "tray and icon on": a window is expected exactly where no
    // icon would show.
    const Case cases[] = {
        {"tray and icon on", true, true, false},
        {"icon switched off", true, false, true},
        {"no tray on this desktop", false, true, true},
    };
    for (const Case& c : cases) {
        // Written again for each round, so that every start finds Podcast marked as running,
        // whatever the previous round's app left in the file.
        FileIO::writeAtomically(Paths::applicationSupport() / "devices.json",
                                JsonCoding::encode(std::vector<PatchConfig>{{.name = "Podcast", .running = true}}).dump());
        UserDefaults::standard().set(FerrowaveApp::menuBarIconEnabledKey, c.iconEnabled);
        test::LogCapture log;
        // This argument is what sets the case apart from a plain start, which opens the main
        // window even with tray and icon on.
        auto app = makeApp(c.tray, {std::string(LoginItem::launchArgument)});
        app->start();
        test::settle();
        EXPECT_EQ(mainWindow(*app) != nullptr, c.window) << c.what;
        EXPECT_EQ(app->activationPolicy(), c.window ? Policy::regular : Policy::accessory) << c.what;
        test::advanceUI(fromSeconds(0.5));
        // Checked for all three cases, so resuming must not depend on a main window: in the first
        // case there is none yet.
        const auto lines = log.messages(FWLog::Category::graph);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "rebuild[Podcast] ← Start"), 1) << c.what << ": resumed once";

        // The program's icon clicked while it runs: the window opens.
        app->delegate().showExisting();
        test::settle();
        EXPECT_TRUE(mainWindow(*app) && mainWindow(*app)->isVisible()) << c.what;
        EXPECT_EQ(app->activationPolicy(), Policy::regular) << c.what;
    }
}

TEST_F(FerrowaveAppTest, TheMenuBarIconFollowsItsSettingAndThePanelCountsOnce) {
    auto app = makeApp();
    app->start();
    MenuBarExtra& extra = app->menuBarExtra();
    EXPECT_TRUE(extra.isPresent());
    test::settle();
    // A baseline taken once the main window has settled. The later checks are relative to it: one
    // more while the panel is open, and exactly this number again after it has gone.
    const auto meterViews = MeterWatch::shared().viewCount();  // the main window's

    extra.togglePanel();
    extra.panel().show();  // shown twice: counted once
    test::settle();
    EXPECT_TRUE(MenuBarPresence::shared().isOpen());
    EXPECT_EQ(MeterWatch::shared().viewCount(), meterViews + 1);

    // Changed while the panel is still open: the running app has to follow the setting without a
    // restart, and hiding the panel this way must also give back its open state and its meter
    // count.
    UserDefaults::standard().set(FerrowaveApp::menuBarIconEnabledKey, false);
    test::settle();
    EXPECT_FALSE(extra.isPresent());
    EXPECT_FALSE(extra.panel().isVisible()) << "the panel goes with its icon";
    EXPECT_FALSE(MenuBarPresence::shared().isOpen());
    EXPECT_EQ(MeterWatch::shared().viewCount(), meterViews);

    UserDefaults::standard().set(FerrowaveApp::menuBarIconEnabledKey, true);
    test::settle();
    EXPECT_TRUE(extra.isPresent());

    QStringList entries;
    for (QAction* action : extra.contextMenu().actions())
        if (!action->isSeparator()) entries << action->text();
    // Compared as a list, so the order of the entries counts as well as their texts.
    EXPECT_EQ(entries, (QStringList{QStringLiteral("Graph öffnen"), QStringLiteral("Einstellungen …"),
                                    QStringLiteral("Beenden")}));
}

TEST_F(FerrowaveAppTest, TheDebugReportTellsWhatTheWindowsShow) {
    // A port free a moment ago, for the debug server the device store makes.
    std::uint16_t port = 0;
    {
        // The zeroed address asks for port 0, which makes the system pick a free one; getsockname
        // then tells which. The socket is closed at the end of the block so the debug server can
        // bind the same port. If bind or getsockname fails, port stays 0 and the assertion below
        // ends the test.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            port = ntohs(address.sin_port);
        ::close(fd);
    }
    ASSERT_NE(port, 0);
    ::setenv("FERROWAVE_DEBUG_PORT", std::to_string(port).c_str(), 1);
    // This setting and the port variable must both be in place before start(), where the device
    // store is made. The variable is removed once the app has settled, so later tests don't
    // inherit it.
    UserDefaults::standard().set("debugServerEnabled", true);
    auto app = makeApp();
    app->start();
    test::settle();
    ::unsetenv("FERROWAVE_DEBUG_PORT");
    // Opens a new connection per call and returns the "ui" part of the status answer. Without
    // exactly one answer it returns a null value, which the is_object() assertion below catches.
    const auto ui = [port] {
        test::LoopbackTestClient client(port);
        client.send("GET /status HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n");
        const auto answers = client.receive(1);
        return answers.size() == 1 ? nlohmann::json::parse(answers[0].body).at("ui") : nlohmann::json();
    };

    // The main window's entry among the application's windows.
    const auto mainEntry = [](const nlohmann::json& report) {
        for (const auto& window : report["windows"])
            if (window["titel"] == "Ferrowave") return window;
        return nlohmann::json();
    };

    const nlohmann::json shown = ui();
    ASSERT_TRUE(shown.is_object());
    EXPECT_EQ(shown["hasVisibleWindow"], true);
    EXPECT_EQ(shown["menuBarOpen"], false);
    EXPECT_EQ(mainEntry(shown)["zaehlt_als_fenster"], "JA");

    // Turns both flags round at once: the main window stops counting while the panel opens. The
    // report must therefore not take the open panel for a visible window.
    mainWindow(*app)->showMinimized();
    app->menuBarExtra().togglePanel();
    test::settle();
    const nlohmann::json minimised = ui();
    EXPECT_EQ(minimised["hasVisibleWindow"], false);
    EXPECT_EQ(minimised["menuBarOpen"], true);
    EXPECT_EQ(mainEntry(minimised)["minimiert"], "ja");
    EXPECT_EQ(mainEntry(minimised)["zaehlt_als_fenster"], "nein");
}

TEST_F(FerrowaveAppTest, TheMenusHoldTheCommandsWithWhatIsBuiltEnabled) {
    auto app = makeApp();
    app->start();
    test::settle();
    // Keyed by text alone, so which menu an item sits in and its position are not checked, and two
    // items with the same text would share one entry.
    std::map<QString, std::pair<bool, QKeySequence>> items;
    for (QAction* menu : mainWindow(*app)->menuBar()->actions())
        for (QAction* item : menu->menu()->actions())
            if (!item->isSeparator()) items[item->text()] = {item->isEnabled(), item->shortcut()};

    // Compared as a whole: an added, renamed or missing item fails the test as much as a changed
    // shortcut. Empty braces stand for an item without a shortcut.
    const std::map<QString, std::pair<bool, QKeySequence>> expected = {
        {QStringLiteral("Konfiguration exportieren …"), {true, QKeySequence(QStringLiteral("Ctrl+Shift+E"))}},
        {QStringLiteral("Konfiguration importieren …"), {true, {}}},
        {QStringLiteral("Einstellungen …"), {true, QKeySequence(QStringLiteral("Ctrl+,"))}},
        {QStringLiteral("Beenden"), {true, QKeySequence::Quit}},
        {QStringLiteral("Stream-Pult"), {true, {}}},
        {QStringLiteral("Systemleisten-Panel"), {true, {}}},
        {QStringLiteral("Erste Schritte …"), {true, {}}},
        {QStringLiteral("Geführte Tour starten"), {true, {}}},
        {QStringLiteral("Was ist neu …"), {true, {}}},
        {QStringLiteral("Fehlerbericht senden …"), {true, {}}},
        {QStringLiteral("Nach Updates suchen …"), {true, {}}},
        {QStringLiteral("Ferrowave deinstallieren …"), {true, {}}},
    };
    EXPECT_EQ(items, expected);
}

// The menus are translated whole: in English and Spanish no menu title or item of the main window is
// left in German.
TEST_F(FerrowaveAppTest, TheMenusSpeakTheChosenLanguageThroughout) {
    // Builds a new app for each call, so the menus are made after the language was installed. The
    // texts are copied out before that app is destroyed.
    const auto menuTexts = [this] {
        auto app = makeApp();
        app->start();
        test::settle();
        std::set<QString> texts;
        for (QAction* menu : mainWindow(*app)->menuBar()->actions()) {
            texts.insert(menu->text());
            for (QAction* item : menu->menu()->actions())
                if (!item->isSeparator()) texts.insert(item->text());
        }
        return texts;
    };
    // Clears the translation table when the test ends, also when an assertion leaves it early.
    // Otherwise later tests, which look for German texts, would meet Spanish menus.
    struct German {
        ~German() { Localization::setTable({}); }
    } restore;
    const std::set<QString> german = menuTexts();
    // Guards the comparison below: with an empty or already translated set, no text would be found
    // in it and the test would pass without checking a thing.
    ASSERT_TRUE(german.contains(QStringLiteral("Fenster")));
    for (const char* language : {"en", "es"}) {
        AppLanguage::install(language, Paths::resources() / "Localization");
        // A word spelt the same in German and the other language would also be reported here, as
        // texts are compared by spelling only.
        for (const QString& text : menuTexts())
            EXPECT_FALSE(german.contains(text)) << language << ": " << text.toStdString();
    }
}

// A later run with release notes not seen yet and no driver installed: the notes come first and are
// recorded as shown, the driver question after them; the help menu reaches both sheets while other
// dialogs are up, and asking again raises the open sheet instead of adding one.
TEST_F(FerrowaveAppTest, NewNotesComeBeforeTheDriverQuestionAndTheHelpMenuReachesTheSheetsOverIt) {
    UserDefaults& defaults = UserDefaults::standard();
    // Both values must be stored before the app is made: the first marks this as a later run, the
    // second differs from the newest version and so leaves the notes unseen.
    defaults.set(onboardingShownKey, true);
    defaults.set(WhatsNew::shownVersionKey, std::string("0.0.0-older"));
    const auto newest = WhatsNew::newestVersion(WhatsNew::noteURLs());
    ASSERT_TRUE(newest) << "the program ships release notes";
    auto app = makeApp();
    app->start();
    test::settle();
    MainWindow& window = *mainWindow(*app);

    // The steps add up to either side of the two delays: 0.79 s is just before the notes at 0.8 s,
    // 0.81 s just after them and still without the question, and 1.01 s just past the question at
    // 1.0 s.
    test::advanceUI(fromSeconds(0.79));
    EXPECT_TRUE(shown<WhatsNewView>(window).empty());
    test::advanceUI(fromSeconds(0.02));
    EXPECT_EQ(shown<WhatsNewView>(window).size(), 1u) << "0.8 s after the window came on screen";
    EXPECT_EQ(defaults.stringValue(WhatsNew::shownVersionKey), newest);
    EXPECT_TRUE(shown<QMessageBox>(window).empty());
    test::advanceUI(fromSeconds(0.2));
    const auto questions = shown<QMessageBox>(window);
    ASSERT_EQ(questions.size(), 1u) << "the driver question at 1.0 s";
    EXPECT_EQ(questions[0]->text(), QStringLiteral("Audiotreiber installieren?"));

    chooseMenuItem(window, QStringLiteral("Fehlerbericht senden …"));
    test::settle();
    EXPECT_EQ(shown<BugReportSheet>(window).size(), 1u);
    // Both sheets are already open here, so the counts must still be one each after the wait,
    // which gives a second sheet time to appear.
    chooseMenuItem(window, QStringLiteral("Fehlerbericht senden …"));
    chooseMenuItem(window, QStringLiteral("Was ist neu …"));
    test::advanceUI(fromSeconds(0.4));
    EXPECT_EQ(shown<BugReportSheet>(window).size(), 1u);
    EXPECT_EQ(shown<WhatsNewView>(window).size(), 1u);
}

// The file dialogs open in the user's home, never in the folder the program was started from, and the
// next one opens where the user last chose a file.
TEST_F(FerrowaveAppTest, FileDialogsOpenInTheHomeFolderThenWhereTheLastFileWasChosen) {
    const QByteArray home = qgetenv("HOME");
    // Puts HOME back for the whole process even if an assertion ends the test. It is declared
    // before the app and so destroyed after it, which keeps the app under the test's home for its
    // whole life.
    struct RestoreHome {
        QByteArray value;
        ~RestoreHome() { qputenv("HOME", value); }
    } restore{home};
    const auto userHome = test::testHome() / "user";
    const auto chosenFolder = userHome / "Sicherungen";
    std::filesystem::create_directories(chosenFolder);
    qputenv("HOME", QByteArray::fromStdString(userHome.string()));
    // If both were the same folder, a dialog that opened in the working directory would pass as
    // one that opened in the home.
    ASSERT_NE(std::filesystem::current_path(), userHome);

    auto app = makeApp();
    app->start();
    test::settle();
    MainWindow& window = *mainWindow(*app);
    // Calls the sheet's file service directly, without opening the sheet; the callback ignores the
    // choice because only the starting folder matters here.
    const auto bugReportDialog = [&] {
        BugReportSheet::standardServices(app->devices(), app->alerts()).chooseFile(window, [](const auto&) {});
    };
    const std::pair<const char*, std::function<void()>> dialogs[] = {
        {"Konfiguration exportieren …", [&] { chooseMenuItem(window, QStringLiteral("Konfiguration exportieren …")); }},
        {"Konfiguration importieren …", [&] { chooseMenuItem(window, QStringLiteral("Konfiguration importieren …")); }},
        {"Als Datei sichern …", bugReportDialog},
    };
    // Closed dialogs may still be children of the window, so the visible one is taken. Without
    // one, the pair holds a null dialog, which the callers assert on.
    const auto openedIn = [&](const std::function<void()>& open) {
        open();
        test::settle();
        QFileDialog* dialog = nullptr;
        for (QFileDialog* shown : window.findChildren<QFileDialog*>())
            if (shown->isVisible()) dialog = shown;
        if (!dialog) return std::pair<QString, QFileDialog*>{};
        return std::pair{QDir(dialog->directory()).canonicalPath(), dialog};
    };
    // Resolves symbolic links the same way as openedIn, so that two spellings of one folder
    // compare equal. QDir gives an empty path for a folder that doesn't exist, so call this while
    // the folder is there.
    const auto canonical = [](const std::filesystem::path& folder) {
        return QDir(QString::fromStdString(folder.string())).canonicalPath();
    };
    const auto everyDialogOpensIn = [&](const QString& expected) {
        for (const auto& [title, open] : dialogs) {
            auto [folder, dialog] = openedIn(open);
            ASSERT_TRUE(dialog) << title;
            EXPECT_EQ(folder, expected) << title;
            // Closed before the next one opens, or openedIn could pick up the earlier dialog. A
            // failed ASSERT_TRUE in here leaves just this lambda, not the test.
            dialog->close();
            test::settle();
        }
    };
    const QString homePath = canonical(userHome);
    everyDialogOpensIn(homePath);

    // A file chosen in one dialog: every dialog opens in its folder from then on.
    QFileDialog* first = openedIn(dialogs[0].second).second;
    ASSERT_TRUE(first);
    // Stands in for the user's choice. It is made in the export dialog, yet the import and bug
    // report dialogs must follow it too.
    Q_EMIT first->fileSelected(QString::fromStdString((chosenFolder / "Ferrowave.ferrowave").string()));
    first->close();
    test::settle();
    everyDialogOpensIn(canonical(chosenFolder));

    // A remembered folder that has gone: the home again.
    std::filesystem::remove_all(chosenFolder);
    auto [gone, dialog] = openedIn(dialogs[2].second);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(gone, homePath);
    dialog->close();
}

// The menu's import: the file dialog and the question come and go without a nested wait, and the
// confirmed import replaces the patches with the file's.
TEST_F(FerrowaveAppTest, TheMenusImportAsksThenReplacesThePatches) {
    auto app = makeApp();
    app->start();
    test::settle();
    const auto file = test::testHome() / "Ferrowave.ferrowave";
    // The name tells the two states apart: "Exportiert" goes into the file, and "Verworfen" is set
    // afterwards in memory alone. If the import did nothing, the second name would remain.
    app->devices().devices()[0]->setName("Exportiert");
    ConfigTransferUI::runExport(app->devices(), app->alerts(), file);
    ASSERT_TRUE(std::filesystem::exists(file));
    app->devices().devices()[0]->setName("Verworfen");

    MainWindow* window = mainWindow(*app);
    chooseMenuItem(*window, QStringLiteral("Konfiguration importieren …"));
    test::settle();
    auto* dialog = window->findChild<QFileDialog*>();
    ASSERT_TRUE(dialog && dialog->isVisible());
    // What the dialog reports when the user opens the file. The file is read on the save queue: until
    // then a small window without modality says so, and the main window stays live.
    Q_EMIT dialog->fileSelected(QString::fromStdString(file.string()));
    dialog->close();
    // Looked up without settling first: the progress window must be there as soon as the file is
    // chosen, and settling would let the read finish and the question take its place.
    auto* progress = window->findChild<QProgressDialog*>();
    ASSERT_TRUE(progress && progress->isVisible());
    EXPECT_EQ(progress->labelText(), QStringLiteral("Datei wird gelesen und geprüft …"));
    EXPECT_EQ(progress->windowModality(), Qt::NonModal);
    test::saveScreenshot(*progress, "import-progress");
    test::settle();
    // The box may be a top-level widget or be found among the main window's children, so both
    // places are searched.
    QMessageBox* question = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) question = box;
    for (QMessageBox* box : window->findChildren<QMessageBox*>())
        if (box->isVisible()) question = box;
    ASSERT_TRUE(question);
    EXPECT_EQ(question->text(), QStringLiteral("Konfiguration importieren?"));
    EXPECT_EQ(app->devices().devices()[0]->name(), "Verworfen") << "nothing replaced before the answer";
    // Relies on the confirming button being the first; with a cancel button there, the name would
    // stay "Verworfen" below.
    QTest::mouseClick(question->buttons().front(), Qt::LeftButton);
    test::settle();
    // Still one patch: the imported one has taken the place of the old one and was not added
    // beside it.
    ASSERT_EQ(app->devices().devices().size(), 1u);
    EXPECT_EQ(app->devices().devices()[0]->name(), "Exportiert");
    EXPECT_EQ(window->findChild<QProgressDialog*>(), nullptr) << "the progress window goes with the import";
}

// The next start shows the window where the user left it, with the same patch selected; the settings
// open centred over the main window, not at the screen's corner.
TEST_F(FerrowaveAppTest, TheWindowAndTheSelectedPatchComeBackAtTheNextStart) {
    FileIO::writeAtomically(Paths::applicationSupport() / "devices.json",
                            JsonCoding::encode(std::vector<PatchConfig>{{.name = "Podcast"}, {.name = "Spiele"}}).dump());
    // Declared outside the block so it outlives the first app. That app is destroyed at the end of
    // the block, so the second can know the place and the selection only from what was stored.
    QRect placed;
    {
        auto app = makeApp();
        app->start();
        test::settle();
        MainWindow* window = mainWindow(*app);
        ASSERT_TRUE(window);
        window->setGeometry(140, 120, 1000, 640);
        test::settle();
        // Read back after settling, so the comparison uses the geometry the window really got and
        // not the numbers asked for.
        placed = window->geometry();
        // Picks the second patch, since the first could also be selected by default and would
        // prove nothing.
        app->devices().setSelectedID(app->devices().devices()[1]->id());

        app->openSettings();
        test::settle();
        QWidget* settings = app->router().window("settings");
        ASSERT_TRUE(settings);
        // Requires the middle of the settings window to lie within the main window's frame, not an
        // exact centring.
        EXPECT_TRUE(window->frameGeometry().contains(settings->frameGeometry().center()));
        EXPECT_NE(settings->frameGeometry().topLeft(), QPoint(0, 0)) << "not at the screen's corner";
    }
    auto app = makeApp();
    app->start();
    test::settle();
    EXPECT_EQ(mainWindow(*app)->geometry().size(), placed.size());
    EXPECT_EQ(mainWindow(*app)->geometry().topLeft(), placed.topLeft());
    ASSERT_TRUE(app->devices().selected());
    EXPECT_EQ(app->devices().selected()->name(), "Spiele");
}

TEST_F(FerrowaveAppTest, TheSettingsOpenFromTheMenuTheShortcutAndTheTrayAsOneWindow) {
    auto app = makeApp();
    app->start();
    test::settle();
    MainWindow* window = mainWindow(*app);
    // A window shortcut fires only in the active window, so the key press below needs this first.
    window->activateWindow();
    QTest::keyClick(window, Qt::Key_Comma, Qt::ControlModifier);
    test::settle();
    QWidget* settings = app->router().window("settings");
    ASSERT_TRUE(settings && settings->isVisible());
    EXPECT_EQ(settings->windowTitle(), QStringLiteral("Einstellungen"));

    settings->close();
    test::settle();
    EXPECT_FALSE(app->router().window("settings")) << "closed: made anew next time";
    for (QAction* action : app->menuBarExtra().contextMenu().actions())
        if (action->text() == QStringLiteral("Einstellungen …")) action->trigger();
    test::settle();
    ASSERT_TRUE(app->router().window("settings"));
    app->openSettings();
    test::settle();
    // Counts by title over all top-level widgets, because the router returns one window per name
    // and wouldn't show a duplicate. The last request came while the settings were already open.
    int windows = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        windows += widget->windowTitle() == QStringLiteral("Einstellungen") && widget->isVisible();
    EXPECT_EQ(windows, 1);
}

TEST_F(FerrowaveAppTest, ANewAccentReachesTheWidgetsHighlightAtOnce) {
    auto app = makeApp();
    // The app is built but never started here, so the palette must follow the setting from
    // construction on.
    UserDefaults::standard().set(Color::accentKey, std::string("#22B573"));
    test::settle();
    EXPECT_EQ(QApplication::palette().color(QPalette::Highlight), QColor(0x22, 0xB5, 0x73));
}

TEST_F(FerrowaveAppTest, TheOldDefaultAccentIsReplacedOnceAndAUsersChoiceStays) {
    // The old default is recognised in upper and lower case. #7C3AEE differs in the last digit and
    // so counts as a user's choice, and an absent value must stay absent instead of being filled
    // in.
    const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
        {"#7C3AED", "#9D7BFF"}, {"#7c3aed", "#9D7BFF"}, {"#7C3AEE", "#7C3AEE"}, {std::nullopt, std::nullopt},
    };
    for (const auto& [stored, expected] : cases) {
        // A file of its own keeps the standard defaults out of this test.
        UserDefaults defaults(test::testHome() / "accent.json");
        if (stored) defaults.set(Color::accentKey, *stored);
        FerrowaveApp::migrateAccent(defaults);
        EXPECT_EQ(defaults.stringValue(Color::accentKey), expected) << stored.value_or("(absent)");

        // Picked again later (it is one of the offered colours): kept at the next start.
        defaults.set(Color::accentKey, std::string("#7C3AED"));
        // The same value that was replaced in the first case is kept now, so the first call has to
        // leave a mark in these defaults, even where it replaced nothing (#7C3AEE or absent).
        FerrowaveApp::migrateAccent(defaults);
        EXPECT_EQ(defaults.stringValue(Color::accentKey), "#7C3AED");
        // All rounds share one file, so the accent and the mark of the migration must go before
        // the next case.
        defaults.removeAll();
    }
}

}  // namespace
}  // namespace fw
