// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <functional>
#include <memory>

#include "UI/MenuBar/MenuBarPanel.hpp"
#include "UI/Shell/MenuBarPanelWindow.hpp"

namespace fw {

class AirPlayReceivers;
class DevicesStore;
class MenuBarPresence;
class MeterWatch;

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
