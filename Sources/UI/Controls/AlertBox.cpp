// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Controls/AlertBox.hpp"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QPushButton>
#include <vector>

#include "UI/Foundation/QtText.hpp"

namespace fw {

int titleBarWidth(const QString& title) {
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(title) + titleBarControls;
}

QMessageBox* showAlert(QWidget* parent, const ModalAlert& alert, std::function<void(std::size_t)> answer) {
    auto* box = new QMessageBox(alert.style == ModalAlert::Style::warning ? QMessageBox::Warning : QMessageBox::Information,
                                qs(alert.title), qs(alert.title), QMessageBox::NoButton, parent);
    if (!alert.message.empty()) box->setInformativeText(qs(alert.message));
    std::vector<QAbstractButton*> buttons;
    const std::vector<std::string> titles = alert.buttons.empty() ? std::vector<std::string>{"OK"} : alert.buttons;
    for (std::size_t i = 0; i < titles.size(); ++i) {
        // Roles only place the buttons; the answer is the index in the alert's own order.
        const auto role = i == 0 ? QMessageBox::AcceptRole : i + 1 == titles.size() ? QMessageBox::RejectRole
                                                                                    : QMessageBox::ActionRole;
        buttons.push_back(box->addButton(qs(titles[i]), role));
    }
    // The box is as wide as its window title needs in a title bar, so that the desktop does not cut it;
    // the text wraps below it as before.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
        grid->addItem(new QSpacerItem(titleBarWidth(box->windowTitle()), 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    box->setDefaultButton(qobject_cast<QPushButton*>(buttons.front()));
    box->setEscapeButton(buttons.back());
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, box, [box, buttons, answer = std::move(answer)] {
        if (!answer) return;
        std::size_t chosen = buttons.size() - 1;
        for (std::size_t i = 0; i < buttons.size(); ++i)
            if (box->clickedButton() == buttons[i]) chosen = i;
        answer(chosen);
    });
    box->open();
    return box;
}

}  // namespace fw
