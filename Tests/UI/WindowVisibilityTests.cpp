// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QWidget>

#include "App/Meters/MeterDemand.hpp"
#include "UI/Meters/MeterWatch.hpp"
#include "UI/Support/UITest.hpp"
#include "UI/Windows/MenuBarPresence.hpp"
#include "UI/Windows/WindowVisibility.hpp"

namespace fw {
namespace {

// Windows whose class names tell the rule what they are.
class SettingsWindow final : public QWidget {
    Q_OBJECT
};
class FloatingPanel final : public QWidget {
    Q_OBJECT
};
class StatusBarWindow final : public QWidget {
    Q_OBJECT
};

class WindowVisibilityTest : public test::UITest {
protected:
    // The shared object rather than one made per test, so what it reports depends on the windows
    // open at that moment.
    WindowVisibility& visibility = WindowVisibility::shared();
};

TEST_F(WindowVisibilityTest, OnlyAVisibleRegularWindowCounts) {
    struct Case {
        const char* what;
        // A factory rather than a widget, so each window is created only when its case's turn
        // comes.
        std::function<QWidget*()> make;
        bool counts;
    };
    const Case cases[] = {
        {"a titled window", [] { return new SettingsWindow; }, true},
        {"a class named …Panel", [] { return new FloatingPanel; }, false},
        {"a status-bar window", [] { return new StatusBarWindow; }, false},
        {"a frameless window", [] {
             auto* w = new SettingsWindow;
             w->setWindowFlag(Qt::FramelessWindowHint);
             return w;
         }, false},
        {"a tool window", [] { return new QWidget(nullptr, Qt::Tool); }, false},
    };
    for (const Case& c : cases) {
        // Owns the window for one pass. It is hidden and checked before it is destroyed, so the
        // next case starts with no window counted.
        std::unique_ptr<QWidget> window(c.make());
        window->show();
        test::settle();
        EXPECT_EQ(visibility.hasVisibleWindow(), c.counts) << c.what;
        window->hide();
        test::settle();
        EXPECT_FALSE(visibility.hasVisibleWindow()) << c.what << ", hidden";
    }
}

// Showing, minimising, restoring and closing turn the answer true, false, true and false, which
// makes four signals. A repeated signal for the same state would push the count above four.
TEST_F(WindowVisibilityTest, MinimisingAndClosingTheLastWindowTellObserversOnce) {
    QSignalSpy changes(&visibility, &WindowVisibility::hasVisibleWindowChanged);
    auto* window = new SettingsWindow;
    // The window deletes itself after closing, so the raw pointer must not be used once close()
    // has been called.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    test::settle();
    window->showMinimized();
    test::settle();
    EXPECT_FALSE(visibility.hasVisibleWindow());
    window->showNormal();
    test::settle();
    EXPECT_TRUE(visibility.hasVisibleWindow());
    window->close();
    test::settle();
    EXPECT_FALSE(visibility.hasVisibleWindow());
    // ASSERT stops the test here when signals are lacking, because changes[3] below needs four of
    // them.
    ASSERT_EQ(changes.size(), 4);
    EXPECT_EQ(changes[0][0].toBool(), true);
    EXPECT_EQ(changes[3][0].toBool(), false);
}

TEST_F(WindowVisibilityTest, DiagnosticsDescribeEachWindow) {
    SettingsWindow window;
    window.setWindowTitle(QStringLiteral("Einstellungen"));
    window.show();
    test::settle();
    const auto list = visibility.diagnostics();
    // Looks the window up by its title, so other windows in the list and their order do not
    // matter.
    const auto entry = std::find_if(list.begin(), list.end(), [](const auto& e) { return e.at("titel") == "Einstellungen"; });
    ASSERT_NE(entry, list.end());
    // The expected class name carries the namespace fw but no trace of the unnamed namespace
    // around the class.
    const std::map<std::string, std::string> expected = {
        {"klasse", "fw::SettingsWindow"},
        {"titel", "Einstellungen"},
        {"sichtbar", "ja"},
        {"minimiert", "nein"},
        {"titled", "ja"},
        {"auf_schirm", "ja"},
        {"zaehlt_als_fenster", "JA"},
    };
    // Compares the whole map, so an added or missing key fails the test just as a changed value
    // does.
    EXPECT_EQ(*entry, expected);
}

// Watching needs either the open panel, or a visible window together with at least one registered
// meter view. The steps take each condition away in turn to show that the window and the view do
// not suffice alone.
TEST_F(WindowVisibilityTest, MetersAreWatchedInAVisibleWindowOrInTheOpenPanel) {
    MeterWatch& meters = MeterWatch::shared();
    MenuBarPresence& panel = MenuBarPresence::shared();
    const auto watching = [] { return MeterDemand::shared().isUIWatching(); };

    EXPECT_FALSE(watching());
    panel.setOpen(true);
    EXPECT_TRUE(watching()) << "the open panel counts on its own";
    panel.setOpen(false);

    meters.registerMeterView();
    EXPECT_FALSE(watching()) << "a meter view without a visible window";
    SettingsWindow window;
    window.show();
    test::settle();
    EXPECT_TRUE(watching());
    window.showMinimized();
    test::settle();
    EXPECT_FALSE(watching()) << "minimised";
    window.showNormal();
    test::settle();
    EXPECT_TRUE(watching());

    meters.unregisterMeterView();
    EXPECT_FALSE(watching()) << "a visible window without meter views";
    // One call more than was registered. If the count fell to -1 here, the next registration would
    // bring it to 0 instead of 1.
    meters.unregisterMeterView();
    EXPECT_EQ(meters.viewCount(), 0) << "never below zero";
    meters.registerMeterView();
    EXPECT_EQ(meters.viewCount(), 1);
    // The window has been visible since showNormal(), so registering one view is enough to start
    // watching again.
    EXPECT_TRUE(watching());
}

}  // namespace
}  // namespace fw

#include "WindowVisibilityTests.moc"
