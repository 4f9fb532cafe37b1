// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <functional>
#include <string>

#include "Foundation/Time.hpp"

class QMenu;
class QMessageBox;

namespace fw::test {

/// Whether the tests run on a virtual X server (FW_UI_TEST_ON_X set, as ctest's UIOnXTests does) rather
/// than offscreen: the tests of what only the window system tells skip otherwise.
bool onX();

/// On the X server: delivers what comes from it and settles until `condition` holds; false when it
/// did not within 60 s.
bool waitOnX(const std::function<bool()>& condition);

/// Delivers Qt's pending events and runs the main queue's due work, until neither has anything left:
/// what a turn of the running program's event loop would do, on virtual time.
void settle();

/// Advances virtual time by `span` (main-queue work and timers run), moves Qt's animations to the new
/// time, then settles.
void advanceUI(Duration span);

/// What the desktop delivers for a double click at `at`: press, release, double click, release. QTest's
/// double click alone ends with the button still held, and every later pointer move of the process drags.
void doubleClick(QWidget& widget, QPoint at);

/// Turns the mouse wheel over `widget` at `at` by `notches` (negative: down, towards the user) as the
/// window system delivers it: Qt then first gives the focus to a control that takes it from the wheel.
void turnWheel(QWidget& widget, QPoint at, int notches);

/// The message box on screen, or null.
QMessageBox* shownAlert();
/// The menu on screen, or null.
QMenu* shownMenu();

/// Renders `widget` and saves it as "<name>.png" in the build folder's screenshot directory.
QImage saveScreenshot(QWidget& widget, const std::string& name);

/// A test of views: offscreen, on virtual time, the brand fonts registered; every window it leaves
/// is closed before the next test.
class UITest : public ::testing::Test {};

}  // namespace fw::test
