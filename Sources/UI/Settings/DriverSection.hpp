// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QWidget>

#include "UI/Settings/DriverSectionModel.hpp"

class QLabel;
class QPushButton;

namespace fw {

struct SettingsServices;

/// The rows of the General tab's "Treiber" section: the installed and the shipped version, reinstalling
/// or updating (no question: the system asks for the password), and removing after a warning. The
/// rows are read again by refresh(), which the tab calls each time it is drawn and after a command ends.
/// Thread: GUI thread.
class DriverSection final : public QWidget {
public:
    /// After a removal the patches re-read their devices this much later, once the audio server is back.
    static constexpr double refreshAfterRemovalSeconds = 2.5;

    DriverSection(SettingsServices& services, QWidget* parent = nullptr);

    void refresh();
    const DriverSectionModel& model() const noexcept { return model_; }
    QPushButton& installButton() { return *install_; }
    QPushButton& removeButton() { return *remove_; }

private:
    void install();
    void askToRemove();
    void remove();

    SettingsServices& services_;
    DriverSectionModel model_;
    QLabel* installed_;
    QLabel* embedded_;
    QPushButton* install_;
    QPushButton* remove_;
    QLabel* footnote_;
};

}  // namespace fw
