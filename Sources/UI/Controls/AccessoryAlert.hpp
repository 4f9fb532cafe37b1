// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QDialog>
#include <QStringList>
#include <cstddef>
#include <functional>
#include <vector>

class QPushButton;

namespace fw {

/// A modal question that holds controls of its own between its text and its buttons (a name field,
/// check boxes): the message, the informative text, the accessory and the buttons in order, the
/// first being the default. It opens and returns at once; the answer — the chosen button's index, the
/// last one for Escape or closing — reaches `answer` once, while the accessory can still be read, and
/// the alert goes afterwards. No event loop runs nested inside the caller.
/// Thread: GUI thread.
class AccessoryAlert final : public QDialog {
public:
    using Answer = std::function<void(std::size_t button)>;

    /// Made, shown application-modal and left to delete itself once answered; `accessory` becomes its
    /// child.
    static AccessoryAlert* open(const QString& message, const QString& informative, QWidget* accessory,
                                const QStringList& buttons, Answer answer);

    const std::vector<QPushButton*>& buttons() const noexcept { return buttons_; }

private:
    AccessoryAlert(const QString& message, const QString& informative, QWidget* accessory, const QStringList& buttons,
                   Answer answer);

    std::vector<QPushButton*> buttons_;
    std::size_t chosen_;
};

}  // namespace fw
