// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace fw {

/// One section of a settings page: its header and a panel whose rows are divided by hairlines.
class SettingsSection final : public QWidget {
public:
    SettingsSection(const QString& header, QWidget* parent = nullptr);

    /// Appends a row to the panel; returns it.
    QWidget* addRow(QWidget* row);

private:
    QWidget* panel_;
    QVBoxLayout* rows_;
};

}  // namespace fw
