// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Shell/MenuBarExtra.hpp"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include "UI/Foundation/QtText.hpp"
#include "UI/Meters/MeterWatch.hpp"
#include "UI/Shell/MenuBarPresence.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/FerrowaveMark.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {

MenuBarPanelWindow::MenuBarPanelWindow(MenuBarPresence& presence, MeterWatch& meters)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      presence_(presence),
      meters_(meters) {
    setFixedWidth(width);
    setAutoFillBackground(true);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(14, 12, 14, 12);
    header->setSpacing(8);
    header->addWidget(new FerrowaveMark(18, this));
    auto* name = new QLabel(QStringLiteral("Ferrowave"), this);
    name->setFont(FerrowaveBrand::sans(14, QFont::Bold));
    header->addWidget(name);
    header->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(header);
}

MenuBarPanelWindow::~MenuBarPanelWindow() { setOpen(false); }

void MenuBarPanelWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    setOpen(true);
}

void MenuBarPanelWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    setOpen(false);
}

bool MenuBarPanelWindow::event(QEvent* event) {
    if (event->type() == QEvent::WindowDeactivate) hide();  // a click elsewhere closes it, like a menu
    return QWidget::event(event);
}

void MenuBarPanelWindow::setOpen(bool open) {
    // The panel counts itself once: only a real change registers or unregisters its meter view.
    if (open == presence_.isOpen()) return;
    presence_.setOpen(open);
    if (open)
        meters_.registerMeterView();
    else
        meters_.unregisterMeterView();
}

MenuBarExtra::MenuBarExtra(std::function<void()> openGraph, std::function<void()> quit,
                           std::function<void()> openSettings, MenuBarPresence& presence, MeterWatch& meters,
                           bool trayAvailable)
    : openGraph_(std::move(openGraph)),
      quit_(std::move(quit)),
      openSettings_(std::move(openSettings)),
      trayAvailable_(trayAvailable),
      panel_(std::make_unique<MenuBarPanelWindow>(presence, meters)) {
    contextMenu_.addAction(uiText("Graph öffnen"), [this] { openGraph_(); });
    contextMenu_.addAction(uiText("Einstellungen …"), [this] { openSettings_(); });
    contextMenu_.addSeparator();
    contextMenu_.addAction(uiText("Beenden"), [this] { quit_(); });
}

MenuBarExtra::~MenuBarExtra() = default;

void MenuBarExtra::setInserted(bool inserted) {
    inserted_ = inserted;
    if (!isPresent()) {
        tray_.reset();
        panel_->hide();
        return;
    }
    if (tray_) return;
    tray_ = std::make_unique<QSystemTrayIcon>(menuBarIcon(Color::fwPaper()));
    tray_->setToolTip(QStringLiteral("Ferrowave"));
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
    panel_->adjustSize();
    // Beside the icon when the tray says where it is, else beside the pointer; always on screen.
    const QRect icon = tray_ ? tray_->geometry() : QRect();
    const QPoint anchor = icon.isValid() ? icon.bottomLeft() : QCursor::pos();
    QRect frame(anchor, panel_->size());
    if (const QScreen* screen = QGuiApplication::screenAt(anchor)) {
        const QRect area = screen->availableGeometry();
        frame.moveLeft(std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() - frame.width())));
        frame.moveTop(std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() - frame.height())));
    }
    panel_->move(frame.topLeft());
    panel_->show();
    panel_->raise();
    panel_->activateWindow();
}

QIcon MenuBarExtra::menuBarIcon(const QColor& color) {
    QPixmap pixmap = QPixmap::fromImage(FerrowaveBrand::markImage(36, color));
    pixmap.setDevicePixelRatio(2.0);
    QIcon icon;
    icon.addPixmap(pixmap);
    return icon;
}

}  // namespace fw
