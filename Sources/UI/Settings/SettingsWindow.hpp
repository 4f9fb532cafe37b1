// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QWidget>

#include "Foundation/Subscription.hpp"

class QTabWidget;

namespace fw {

class GeneralSettingsTab;
class ShortcutsSettingsTab;
class VisualsSettingsTab;
struct SettingsServices;

/// The settings window "Einstellungen", 520 × 600: the tabs "Allgemein", "Visuals" and "Kurzbefehle",
/// opening on the first. Its tabs are made when the window opens and go when it closes; Escape closes it
/// unless a control takes the key (a shortcut being recorded, an open list).
/// Thread: GUI thread.
class SettingsWindow final : public QWidget {
public:
    static constexpr QSize fixedSize{520, 600};

    explicit SettingsWindow(SettingsServices& services, QWidget* parent = nullptr);

    QTabWidget& tabs() { return *tabs_; }
    GeneralSettingsTab& general() { return *general_; }
    VisualsSettingsTab& visuals() { return *visuals_; }
    ShortcutsSettingsTab& shortcuts() { return *shortcuts_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    /// The tabs' look in the current accent, the selected tab's symbol in it.
    void styleTabs();

    QTabWidget* tabs_;
    GeneralSettingsTab* general_;
    VisualsSettingsTab* visuals_;
    ShortcutsSettingsTab* shortcuts_;
    Subscription accent_;
};

}  // namespace fw
