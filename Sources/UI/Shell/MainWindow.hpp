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

    /// The user default holding the window's place and size from the last time it closed.
    static constexpr const char* geometryKey = "mainWindowGeometry";

    explicit MainWindow(FerrowaveApp& app);
    ~MainWindow() override;

    MainWindowGate& gate() { return *gate_; }

    /// The window's first size: the default, within the screen's free area.
    static QSize initialSize(const QRect& available);
    /// Where a window of `size` opens over `owner`: centred on it, within `area`.
    static QRect centredOver(const QRect& owner, QSize size, const QRect& area);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildMenus();
    void keepGeometry() const;

    FerrowaveApp& app_;
    MainWindowGate* gate_;
};

}  // namespace fw
