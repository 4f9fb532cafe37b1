// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/StreamerBar/StreamerPultWindow.hpp"

#include <QGuiApplication>
#include <QPainter>
#include <QRadialGradient>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

#include "UI/Foundation/QtText.hpp"
#include "UI/StreamerBar/StreamerBar.hpp"
#include "UI/StreamerBar/StreamerBarRules.hpp"

namespace fw {

// Wraps the stream bar in a top-level window that stays above others, paints its dark background
// and places it when first shown. The layout's fixed-size constraint ties the window to the bar's
// size hint, so it grows and shrinks as the bar gains or loses parts.
StreamerPultWindow::StreamerPultWindow(DevicesStore& devices, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint) {
    setWindowTitle(uiText("Stream-Pult"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    bar_ = new StreamerBar(devices, this);
    bar_->setMinimumWidth(minimumWidth);
    layout->addWidget(bar_);
}

void StreamerPultWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QRadialGradient gradient(QPointF(0, 0), 500);
    gradient.setColorAt(0, QColor::fromRgbF(0.14f, 0.14f, 0.14f));
    gradient.setColorAt(1, QColor::fromRgbF(0.06f, 0.06f, 0.06f));
    painter.fillRect(rect(), gradient);
}

void StreamerPultWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, such as on restoring a minimised
    // window. Skipping them, and every show after the first, leaves the window where the user
    // moved it.
    if (placed_ || event->spontaneous()) return;
    placed_ = true;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(StreamerBarRules::defaultFrame(size(), screen->availableGeometry()).topLeft());
}

}  // namespace fw
