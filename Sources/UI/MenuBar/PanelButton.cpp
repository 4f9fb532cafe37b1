// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/MenuBar/PanelButton.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "UI/Symbols/Symbols.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

// Draws a flat button from a single look value and reports its clicks through a callback. Setting
// a look stores it, updates the tooltip and accessible name and asks for a repaint, and for a new
// layout when text, font or the presence of a symbol changes. Size hint and painting both add this
// gap between symbol and text, so they must agree on it.
constexpr double gap = 5;

}  // namespace

PanelButton::PanelButton(Look look, std::function<void()> onClick, QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    // The callback is moved into the connection and lives as long as it does; an empty one makes
    // clicks do nothing.
    connect(this, &QAbstractButton::clicked, this, [onClick = std::move(onClick)] {
        if (onClick) onClick();
    });
    setLook(std::move(look));
}

void PanelButton::setLook(Look look) {
    // Has to be compared before the old look is overwritten.
    const bool resized = look.text != look_.text || look.font != look_.font || look.symbol.empty() != look_.symbol.empty();
    look_ = std::move(look);
    setToolTip(look_.toolTip);
    // A button with a symbol alone is announced by its tooltip.
    setAccessibleName(look_.text.isEmpty() ? look_.toolTip : look_.text);
    if (resized) updateGeometry();
    update();
}

QSize PanelButton::sizeHint() const {
    double width = look_.symbol.empty() ? 0 : look_.symbolSize;
    double height = look_.symbolSize;
    if (!look_.text.isEmpty()) {
        const QFontMetricsF metrics(look_.font);
        width += (look_.symbol.empty() ? 0 : gap) + metrics.horizontalAdvance(look_.text);
        height = std::max(height, metrics.height());
    }
    // An 11-point symbol beside a text 30 wide gives 11 + 5 + 30 = 46, plus 2 for a margin of one
    // on each side.
    return {static_cast<int>(std::ceil(width)) + 2, static_cast<int>(std::ceil(height)) + 2};
}

void PanelButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect());
    // A pen draws centred on its path, so half its width is taken off each side to keep the stroke
    // inside the widget.
    const double inset = look_.borderWidth / 2;
    if (look_.border != Border::none) {
        painter.setPen(QPen(look_.borderColor, look_.borderWidth));
        painter.setBrush(look_.fill.isValid() ? QBrush(look_.fill) : Qt::NoBrush);
        const QRectF outline = area.adjusted(inset, inset, -inset, -inset);
        if (look_.border == Border::circle)
            painter.drawEllipse(outline);
        else
            painter.drawRoundedRect(outline, look_.radius, look_.radius);
    }
    QColor color = look_.color;
    // A factor of 100 leaves the colour as it is, so pressing takes back the brightening of the
    // hover.
    if (hovered_ || isDown()) color = color.lighter(isDown() ? 100 : 135);
    if (!isEnabled()) color = Color::withOpacity(color, 0.4);

    double textWidth = 0;
    if (!look_.text.isEmpty()) textWidth = QFontMetricsF(look_.font).horizontalAdvance(look_.text);
    const double symbolWidth = look_.symbol.empty() ? 0 : look_.symbolSize;
    const double content = symbolWidth + textWidth + (symbolWidth > 0 && textWidth > 0 ? gap : 0);
    // The left edge of the centred content; each part painted moves it on, which lets the symbol
    // stand before or after the text with the same code.
    double x = area.center().x() - content / 2;
    const auto paintSymbol = [&] {
        const QRectF box(x, area.center().y() - look_.symbolSize / 2, look_.symbolSize, look_.symbolSize);
        painter.save();
        // With the origin at the box's centre the symbol turns on the spot; the saved state keeps
        // the text upright.
        painter.translate(box.center());
        painter.rotate(look_.symbolRotation);
        Symbols::paint(painter, box.translated(-box.center()), look_.symbol, color);
        painter.restore();
        x += symbolWidth + gap;
    };
    if (!look_.symbol.empty() && !look_.symbolAfterText) paintSymbol();
    if (!look_.text.isEmpty()) {
        painter.setFont(look_.font);
        painter.setPen(color);
        painter.drawText(QRectF(x, area.top(), textWidth + 1, area.height()), Qt::AlignLeft | Qt::AlignVCenter, look_.text);
        x += textWidth + gap;
    }
    if (!look_.symbol.empty() && look_.symbolAfterText) paintSymbol();
}

void PanelButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    hovered_ = true;
    update();
}

void PanelButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    hovered_ = false;
    update();
}

}  // namespace fw
