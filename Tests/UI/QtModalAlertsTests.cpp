// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <optional>

#include "UI/Controls/AccessoryAlert.hpp"
#include "UI/Controls/AlertBox.hpp"
#include "UI/Shell/QtModalAlerts.hpp"
#include "UI/Support/UITest.hpp"

namespace fw {
namespace {

// Puts modal alerts up on a real Qt window, plays the user's clicks and keys, and checks what
// comes back. Each alert is shown, given time with settle, fetched through shownAlert, and only
// then operated; a second settle lets the answer reach the callback. The answer is a button's
// index in the alert's own list, not a Qt button role. The second half compares box widths with
// the room their titles need.
class QtModalAlertsTest : public test::UITest {};

// A question returns at once and is answered when the user clicks; Escape takes the declining button.
TEST_F(QtModalAlertsTest, AQuestionIsAnsweredByTheButtonTheUserChoosesWithoutWaitingForIt) {
    QWidget window;
    window.show();
    QtModalAlerts alerts(&window);
    const ModalAlert question{"Treiber installieren?", "Kopiert den Treiber.", {"Installieren", "Später"}};
    struct Case {
        const char* name;
        std::function<void(QMessageBox&)> choose;
        std::size_t answer;
    };
    const Case cases[] = {
        {"the first button", [](QMessageBox& box) { QTest::mouseClick(box.buttons().front(), Qt::LeftButton); }, 0},
        {"the second button",
         [](QMessageBox& box) {
             // The button is looked up by its label, so the case holds wherever the box keeps it
             // in its own list.
             for (QAbstractButton* button : box.buttons())
                 if (button->text() == QStringLiteral("Später")) QTest::mouseClick(button, Qt::LeftButton);
         },
         1},
        {"Escape", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An optional tells "no answer yet" apart from index 0, which is a real answer. It is new
        // for each case, so an earlier click cannot satisfy a later check.
        std::optional<std::size_t> answered;
        alerts.show(question, [&](std::size_t button) { answered = button; });
        test::settle();
        EXPECT_EQ(answered, std::nullopt) << "answered before the user chose";
        QMessageBox* box = test::shownAlert();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), QStringLiteral("Treiber installieren?"));
        c.choose(*box);
        test::settle();
        EXPECT_EQ(answered, c.answer);
    }

    std::optional<std::size_t> acknowledged;
    // This alert names no buttons, yet Return still has to report index 0.
    alerts.show(ModalAlert{.title = "Export fehlgeschlagen: voll"}, [&](std::size_t button) { acknowledged = button; });
    test::settle();
    ASSERT_NE(test::shownAlert(), nullptr);
    QTest::keyClick(test::shownAlert(), Qt::Key_Return);
    test::settle();
    EXPECT_EQ(acknowledged, 0u);
}

// The desktop draws the title in the window's title bar beside its buttons: the box is wide enough for
// it there, whatever short text it shows.
TEST_F(QtModalAlertsTest, TheBoxIsWideEnoughForItsTitleInTheTitleBar) {
    QWidget window;
    window.show();
    QtModalAlerts alerts(&window);
    alerts.show(ModalAlert{"Konfiguration importieren?",
                           "Ersetzt alle virtuellen Geräte, Einstellungen und Presets. Die aktuelle Konfiguration "
                           "wird vorher als Sicherung abgelegt.",
                           {"Importieren", "Abbrechen"}},
                {});
    test::settle();
    QMessageBox* box = test::shownAlert();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Konfiguration importieren?"));
    EXPECT_GE(box->width(), titleBarWidth(box->windowTitle()));
    // Guards the check above: a width that counted only the title bar's controls and left out the
    // title would pass there but fail here.
    EXPECT_GT(titleBarWidth(box->windowTitle()), titleBarControls);
    box->close();

    // So is the alert that carries a field of its own.
    AccessoryAlert* named = AccessoryAlert::open(QStringLiteral("Neue Ausgabe-Gruppe anlegen"), {}, nullptr,
                                                 {QStringLiteral("OK")}, {});
    test::settle();
    EXPECT_GE(named->width(), titleBarWidth(named->windowTitle()));
    named->close();
}

}  // namespace
}  // namespace fw
