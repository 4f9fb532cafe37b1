// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QElapsedTimer>
#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <QWidget>
#include <functional>
#include <memory>

#include "UI/MenuBar/MenuBarPanel.hpp"

namespace fw {

class AirPlayReceivers;
class DevicesStore;
class MenuBarPresence;
class MeterWatch;

/// The frameless popup the menu-bar extra opens beside the pointer; a click outside it, Escape or the
/// loss of focus close it.
/// While it shows, the menu-bar panel counts as open and as one meter view, each exactly once. Its
/// content is the menu-bar panel, which exists only while it shows.
class MenuBarPanelWindow final : public QWidget {
    Q_OBJECT

public:
    MenuBarPanelWindow(MenuBarPresence& presence, MeterWatch& meters, std::function<DevicesStore&()> devices,
                       AirPlayReceivers& airPlay, MenuBarPanel::Actions actions);
    ~MenuBarPanelWindow() override;

    MenuBarPanel& panel() noexcept { return *panel_; }
    /// Shows the panel with its top left at `anchor` where the screen allows, else within the screen.
    void showAt(QPoint anchor);
    /// Where a panel of `size` goes for `anchor` on a screen whose free area is `area`.
    static QRect frame(QPoint anchor, QSize size, const QRect& area);
    /// Hidden a moment ago (by a click outside it, which may be the click on the tray icon).
    bool justClosed() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setOpen(bool open);
    void keepOnScreen();

    MenuBarPresence& presence_;
    MeterWatch& meters_;
    MenuBarPanel* panel_;
    QPoint anchor_;
    QElapsedTimer hidden_;
};

/// The program in the desktop's tray (its "menu bar"): the mark as the icon; a click opens or closes
/// the panel (beside the icon, or the pointer when the tray does not say where the icon is), the
/// context menu offers "Graph öffnen", "Einstellungen …" and "Beenden". It is present while the setting
/// "menuBarIconEnabled" inserts it and the desktop has a tray; without a tray it counts as absent.
/// Thread: GUI thread.
class MenuBarExtra final : public QObject {
public:
    /// The context menu's entries are the panel's `openGraph`, `openSettings` and `quit`.
    MenuBarExtra(MenuBarPanel::Actions actions, std::function<DevicesStore&()> devices, MenuBarPresence& presence,
                 MeterWatch& meters, AirPlayReceivers& airPlay,
                 bool trayAvailable = QSystemTrayIcon::isSystemTrayAvailable());
    ~MenuBarExtra() override;

    /// Follows the setting in both directions at once.
    void setInserted(bool inserted);
    bool isInserted() const noexcept { return inserted_; }
    /// Inserted, and the desktop shows a tray.
    bool isPresent() const noexcept { return inserted_ && trayAvailable_; }

    void togglePanel();
    MenuBarPanelWindow& panel() { return *panel_; }
    QMenu& contextMenu() { return contextMenu_; }

    /// The mark for the tray: 18 × 18 points drawn from a 36 × 36 pixel bitmap, in `color` (the tray
    /// does not tint for light and dark panels); an empty icon of that size without the mark.
    static QIcon menuBarIcon(const QColor& color);

private:
    MenuBarPanel::Actions actions_;
    bool trayAvailable_;
    bool inserted_ = false;
    QMenu contextMenu_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    std::unique_ptr<MenuBarPanelWindow> panel_;
};

}  // namespace fw
