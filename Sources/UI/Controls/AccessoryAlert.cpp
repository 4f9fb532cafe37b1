// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Controls/AccessoryAlert.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "UI/Controls/AlertBox.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {

// Builds a question dialog around a caller's widget and reports the pick through a callback. The
// static function creates and shows the dialog; the constructor lays out the rows and wires the
// buttons. A click stores its index in chosen_ and then closes the dialog, and the finished
// handler passes that index to the callback.
AccessoryAlert* AccessoryAlert::open(const QString& message, const QString& informative, QWidget* accessory,
                                     const QStringList& buttons, Answer answer) {
    auto* alert = new AccessoryAlert(message, informative, accessory, buttons, std::move(answer));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::ApplicationModal);
    alert->QDialog::open();
    alert->raise();
    alert->activateWindow();
    return alert;
}

// chosen_ starts at the last index, so a close without a click reports that button: 2 for three
// buttons, 0 for an empty list.
AccessoryAlert::AccessoryAlert(const QString& message, const QString& informative, QWidget* accessory,
                               const QStringList& buttons, Answer answer)
    : QDialog(nullptr, Qt::Dialog), chosen_(buttons.isEmpty() ? 0 : static_cast<std::size_t>(buttons.size()) - 1) {
    setWindowTitle(message);
    // Wide enough for the title bar to show the title whole.
    setMinimumWidth(titleBarWidth(message));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 16);
    column->setSpacing(10);
    auto* title = new QLabel(message, this);
    title->setFont(FerrowaveBrand::systemFont(13, QFont::DemiBold));
    column->addWidget(title);
    if (!informative.isEmpty()) {
        auto* text = new QLabel(informative, this);
        text->setFont(FerrowaveBrand::systemFont(11));
        text->setWordWrap(true);
        column->addWidget(text);
    }
    if (accessory) {
        // Taking the accessory as a child ties its lifetime to the alert, which deletes it along
        // with itself.
        accessory->setParent(this);
        column->addWidget(accessory);
    }
    auto* row = new QHBoxLayout;
    row->addStretch();
    // Shown right to left, the first (default) button rightmost, as desktops place the confirming one.
    for (qsizetype i = buttons.size() - 1; i >= 0; --i) {
        auto* button = new QPushButton(buttons[i], this);
        // Without this, a dialog's push button becomes the default when it gets focus, and Return
        // would no longer stay with the first button.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, i] {
            // Must be set before accept() or reject(), because both emit finished synchronously
            // and its handler reads chosen_.
            chosen_ = static_cast<std::size_t>(i);
            i == 0 ? accept() : reject();
        });
        row->addWidget(button);
        // The loop runs from last to first, so inserting at the front restores the caller's order:
        // for three buttons, 2, then 1 2, then 0 1 2.
        buttons_.insert(buttons_.begin(), button);
    }
    if (!buttons_.empty()) buttons_.front()->setDefault(true);
    column->addLayout(row);
    // Answered before the alert goes, so the answer can still read the accessory's controls.
    connect(this, &QDialog::finished, this, [this, answer = std::move(answer)](int) {
        if (answer) answer(chosen_);
    });
}

}  // namespace fw
