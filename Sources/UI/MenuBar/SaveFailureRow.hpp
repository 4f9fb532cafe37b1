// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QWidget>

#include "Foundation/Subscription.hpp"

class QLabel;

namespace fw {

/// The menu-bar panel's row that says which files could not be saved and why, on a faint red band,
/// from a failed save until a save of each succeeds, and below it what stored data was set aside or not
/// taken as stored, until the user dismisses it in the window; hidden while there is neither. It follows
/// SaveHealth's and LoadNotices' changes for as long as it exists.
/// Thread: GUI thread.
class SaveFailureRow final : public QWidget {
public:
    explicit SaveFailureRow(QWidget* parent = nullptr);

    /// The text shown; empty while hidden.
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    QLabel* text_;
    Subscription changed_;
    Subscription noticesChanged_;
};

}  // namespace fw
