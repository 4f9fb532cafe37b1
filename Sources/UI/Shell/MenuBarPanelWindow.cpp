// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Shell/MenuBarPanelWindow.hpp"

#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "Foundation/DispatchQueue.hpp"
#include "UI/Meters/MeterWatch.hpp"
#include "UI/Theme/Palette.hpp"
#include "UI/Windows/MenuBarPresence.hpp"

namespace fw {

MenuBarPanelWindow::MenuBarPanelWindow(MenuBarPresence& presence, MeterWatch& meters,
                                       std::function<DevicesStore&()> devices, AirPlayReceivers& airPlay,
                                       MenuBarPanel::Actions actions)
    // A popup takes the pointer and the keys while it is open, whatever the window manager allows: a
    // click elsewhere and Escape close it, as they close a menu.
    : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint),
      presence_(presence),
      meters_(meters) {
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, Color::fwInk2());
    setPalette(background);
    // Dialogs open once the panel has gone, on a turn of their own, never over it or inside a row's gesture.
    actions.afterPanelHides = [this](std::function<void()> task) {
        DispatchQueue::main().async([window = QPointer<MenuBarPanelWindow>(this), task = std::move(task)] {
            if (window) window->hide();
            task();
        });
    };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    panel_ = new MenuBarPanel(std::move(devices), presence_, airPlay, std::move(actions), this);
    layout->addWidget(panel_);
}

MenuBarPanelWindow::~MenuBarPanelWindow() { setOpen(false); }

void MenuBarPanelWindow::showAt(QPoint anchor) {
    anchor_ = anchor;
    setOpen(true);  // the content exists before the panel is placed by its size
    // No taller than the screen it opens on: what does not fit scrolls.
    if (const QScreen* screen = screenAtAnchor()) panel_->setAvailableHeight(screen->availableGeometry().height());
    adjustSize();
    keepOnScreen();
    show();
    raise();
    activateWindow();
}

QRect MenuBarPanelWindow::frame(QPoint anchor, QSize size, const QRect& area) {
    QRect placed(anchor, size);
    placed.moveLeft(std::clamp(placed.left(), area.left(), std::max(area.left(), area.right() + 1 - placed.width())));
    placed.moveTop(std::clamp(placed.top(), area.top(), std::max(area.top(), area.bottom() + 1 - placed.height())));
    return placed;
}

const QScreen* MenuBarPanelWindow::screenAtAnchor() const {
    const QScreen* screen = QGuiApplication::screenAt(anchor_);
    return screen ? screen : QGuiApplication::primaryScreen();
}

void MenuBarPanelWindow::keepOnScreen() {
    if (const QScreen* screen = screenAtAnchor()) move(frame(anchor_, size(), screen->availableGeometry()).topLeft());
}

void MenuBarPanelWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    setOpen(true);
}

void MenuBarPanelWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    hidden_.start();
    setOpen(false);
}

bool MenuBarPanelWindow::justClosed() const { return hidden_.isValid() && hidden_.elapsed() < 300; }

void MenuBarPanelWindow::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Cancel)) {
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MenuBarPanelWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A row unfolding grows the panel: it stays within the screen.
    if (isVisible()) keepOnScreen();
}

void MenuBarPanelWindow::paintEvent(QPaintEvent*) {
    // Without a compositor the window has no shadow: a hairline keeps it apart from what lies below.
    QPainter painter(this);
    painter.setPen(Color::fwLine());
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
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

}  // namespace fw
