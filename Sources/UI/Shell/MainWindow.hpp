// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QMainWindow>

namespace fw {

class FerrowaveApp;
class MainWindowGate;

/// The main window "Ferrowave": 1620 × 780 points at first (within the screen), the main-window gate
/// as its content, and the program's menu commands — File: export (⇧⌃E) and import of the
/// configuration, the settings (⌃,); Window: the stream bar and the menu-bar panel; Help: onboarding,
/// tour, what's new, the update check and uninstalling. Commands whose target is not built yet are
/// shown disabled.
/// Thread: GUI thread.
class MainWindow final : public QMainWindow {
public:
    static constexpr QSize defaultSize{1620, 780};

    explicit MainWindow(FerrowaveApp& app);

    MainWindowGate& gate() { return *gate_; }

    /// The window's first size: the default, within the screen's free area.
    static QSize initialSize(const QRect& available);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildMenus();

    FerrowaveApp& app_;
    MainWindowGate* gate_;
};

}  // namespace fw
