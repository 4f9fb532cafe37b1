// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Shell/MenuBarExtra.hpp"

#include <QCursor>

#include "UI/Foundation/QtText.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {

// Joins the tray icon, its context menu and the popup panel. setInserted creates or drops the
// icon, while the menu and the panel live as long as this object; a click on the icon goes through
// togglePanel. The actions are copied for the menu before the same set is moved into the panel, an
// order that follows from the member declarations.
MenuBarExtra::MenuBarExtra(MenuBarPanel::Actions actions, std::function<DevicesStore&()> devices,
                           MenuBarPresence& presence, MeterWatch& meters, AirPlayReceivers& airPlay, bool trayAvailable)
    : actions_(actions),
      trayAvailable_(trayAvailable),
      panel_(std::make_unique<MenuBarPanelWindow>(presence, meters, std::move(devices), airPlay, std::move(actions))) {
    contextMenu_.addAction(uiText("Graph öffnen"), [this] {
        if (actions_.openGraph) actions_.openGraph();
    });
    contextMenu_.addAction(uiText("Einstellungen …"), [this] {
        if (actions_.openSettings) actions_.openSettings();
    });
    contextMenu_.addSeparator();
    contextMenu_.addAction(uiText("Beenden"), [this] {
        if (actions_.quit) actions_.quit();
    });
}

MenuBarExtra::~MenuBarExtra() = default;

void MenuBarExtra::setInserted(bool inserted) {
    inserted_ = inserted;
    if (!isPresent()) {
        tray_.reset();
        panel_->hide();
        return;
    }
    // Inserting twice keeps the existing icon and its connection.
    if (tray_) return;
    tray_ = std::make_unique<QSystemTrayIcon>(menuBarIcon(Color::fwPaper()));
    tray_->setToolTip(QStringLiteral("Ferrowave"));
    // The tray icon does not own its menu; contextMenu_ is declared before tray_, so it outlives
    // the icon.
    tray_->setContextMenu(&contextMenu_);
    connect(tray_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) togglePanel();
    });
    tray_->show();
}

void MenuBarExtra::togglePanel() {
    if (panel_->isVisible()) {
        panel_->hide();
        return;
    }
    // The press on the icon already closed the open panel as a click outside it: that click closes.
    if (panel_->justClosed()) return;
    // Beside the icon when the tray says where it is, else beside the pointer.
    const QRect icon = tray_ ? tray_->geometry() : QRect();
    panel_->showAt(icon.isValid() ? icon.bottomLeft() : QCursor::pos());
}

QIcon MenuBarExtra::menuBarIcon(const QColor& color) {
    QPixmap pixmap = QPixmap::fromImage(FerrowaveBrand::markImage(36, color));
    // Without the ratio the mark would count as 36 points wide; 36 / 2.0 gives 18.
    pixmap.setDevicePixelRatio(2.0);
    QIcon icon;
    icon.addPixmap(pixmap);
    return icon;
}

}  // namespace fw
