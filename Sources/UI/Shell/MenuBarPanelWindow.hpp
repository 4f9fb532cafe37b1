// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QElapsedTimer>
#include <QWidget>
#include <functional>

#include "UI/MenuBar/MenuBarPanel.hpp"

class QScreen;

namespace fw {

class AirPlayReceivers;
class DevicesStore;
class MenuBarPresence;
class MeterWatch;

/// The frameless popup the menu-bar extra opens beside the pointer, no taller than the free height of
/// its screen; a click outside it, Escape or the loss of focus close it.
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
    /// The screen the panel opens on: the one under its anchor, else the primary one (none offscreen).
    const QScreen* screenAtAnchor() const;
    void keepOnScreen();

    MenuBarPresence& presence_;
    MeterWatch& meters_;
    MenuBarPanel* panel_;
    QPoint anchor_;
    QElapsedTimer hidden_;
};

}  // namespace fw
