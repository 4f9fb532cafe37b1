// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Support/UITest.hpp"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>
#include <cstdlib>
#include <memory>

#include "Foundation/VirtualTime.hpp"
#include "Support/TestEnvironment.hpp"
#include "UI/Foundation/ClockAnimationDriver.hpp"
#include "UI/Controls/WheelFocusRule.hpp"
#include "UI/Meters/MeterWatch.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"
#include "UI/Windows/MenuBarPresence.hpp"
#include "UI/Windows/WindowVisibility.hpp"

namespace fw::test {
namespace {

ClockAnimationDriver* animations = nullptr;

// The application object of the test binary, made before its first test; views need one.
void makeApplication() {
    if (QApplication::instance()) return;
    static int argc = 1;
    static char name[] = "UITests";
    static char* argv[] = {name, nullptr};
    // The tests of what only a window system tells run on a virtual X server of their own; all others
    // offscreen.
    qputenv("QT_QPA_PLATFORM", onX() ? "xcb" : "offscreen");
    qputenv("FERROWAVE_CONTROL_PORT", "0");  // device stores of parallel test processes never meet
    static auto* application = new QApplication(argc, argv);
    (void)application;
    QApplication::setQuitOnLastWindowClosed(false);
    animations = new ClockAnimationDriver();
    FerrowaveBrand::registerFonts();
    // The views as the program shows them, under its rules.
    applyApplicationPalette();
    WheelFocusRule::install();
}

// Takes the releases that put the pointer's buttons back.
class ReleaseSink final : public QWidget {
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
};

// A test that ends with a button held (its widget went while it was down) leaves Qt and QTest thinking
// it still is: the next test's pointer moves would be drags, which no hover sees.
void releaseHeldButtons() {
    const Qt::MouseButtons held = QGuiApplication::mouseButtons();
    if (held == Qt::NoButton) return;
    ReleaseSink sink;
    for (int bit = 0; bit < 32; ++bit)
        if (const auto button = static_cast<Qt::MouseButton>(1u << bit); held.testFlag(button))
            QTest::mouseRelease(&sink, button, {}, QPoint(1, 1));
}

// Process-wide state of the user interface, put back before every test: no windows, no mouse button
// held, the menu-bar panel closed, no meter views counted.
const bool registered = resetBeforeEachTest([] {
    makeApplication();
    releaseHeldButtons();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        window->hide();
        window->deleteLater();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    WindowVisibility::shared().refresh();
    MenuBarPresence::shared().setOpen(false);
    while (MeterWatch::shared().viewCount() > 0) MeterWatch::shared().unregisterMeterView();
    settle();
});

}  // namespace

bool onX() { return qEnvironmentVariableIsSet("FW_UI_TEST_ON_X"); }

bool waitOnX(const std::function<bool()>& condition) {
    QElapsedTimer waited;
    waited.start();
    while (!condition()) {
        if (waited.elapsed() > 60'000) return false;
        // Blocks until the X server or Qt has something to deliver, at most a moment.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        settle();
    }
    return true;
}

void settle() {
    // A few rounds: work of one kind may post work of the other (a shown window's recompute, a
    // recompute's new graph view, its show event).
    for (int round = 0; round < 6; ++round) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        VirtualTime::runPending();
    }
}

void advanceUI(Duration span) {
    VirtualTime::advance(span);
    if (animations) animations->tick();
    settle();
}

void doubleClick(QWidget& widget, QPoint at) {
    QTest::mouseClick(&widget, Qt::LeftButton, {}, at);
    QTest::mouseDClick(&widget, Qt::LeftButton, {}, at);
    QTest::mouseRelease(&widget, Qt::LeftButton, {}, at);
}

void turnWheel(QWidget& widget, QPoint at, int notches) {
    QWheelEvent wheel(at, widget.mapToGlobal(QPointF(at)), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // Sent as sendEvent would, but kept spontaneous, which sendEvent undoes.
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    qApp->notify(&widget, &wheel);
}

QMessageBox* shownAlert() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) return box;
    return nullptr;
}

QMenu* shownMenu() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(widget); menu && menu->isVisible()) return menu;
    return nullptr;
}

QImage saveScreenshot(QWidget& widget, const std::string& name) {
    const QString folder = QStringLiteral(FW_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    QImage image = widget.grab().toImage();
    image.save(folder + QStringLiteral("/") + QString::fromStdString(name) + QStringLiteral(".png"));
    return image;
}

}  // namespace fw::test
