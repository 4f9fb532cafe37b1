// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Graph/Pane/AddLaneItem.hpp"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>

#include "UI/Foundation/QtText.hpp"
#include "UI/Symbols/Symbols.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

// Shows a button for a new lane that appears under the pointer and calls add_ on a left click.
// Hover events and setPairCount both go through setHovered, which starts the fade and reports the
// change to onHover_. The item's paint takes its opacity from the running fade, so at 0 it draws
// nothing.
constexpr int laneLimit = 8;

}  // namespace

AddLaneItem::AddLaneItem(std::function<void()> add, std::function<void(bool)> hovered, QGraphicsItem* parent)
    : QGraphicsObject(parent), add_(std::move(add)), onHover_(std::move(hovered)) {
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    fade_.setDuration(140);
    fade_.setEasingCurve(QEasingCurve::OutCubic);
    fade_.setStartValue(0.0);
    fade_.setEndValue(0.0);
    // The opacity is read in paint, so each new value needs a repaint to become visible.
    QObject::connect(&fade_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void AddLaneItem::setSize(QSizeF size) {
    if (size == size_) return;
    prepareGeometryChange();
    size_ = size;
}

void AddLaneItem::setPairCount(int pairs) {
    setEnabled(pairs < laneLimit);
    // With 3 pairs the next one takes channels 2 × 3 + 1 = 7 and 8. The LL suffix makes the
    // arguments match %lld.
    setToolTip(qs(localizedFormat("Neue Dado anlegen (Kanal %lld & %lld)", 2LL * pairs + 1, 2LL * pairs + 2)));
    // Ends a hover still active when the limit is reached, so the symbol fades out and onHover_
    // hears false.
    if (!isEnabled()) setHovered(false);
}

void AddLaneItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    const double opacity = fade_.currentValue().toDouble();
    if (opacity <= 0) return;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setOpacity(opacity);
    const QColor accent = Color::fwAccent();
    constexpr double symbol = 26, spacing = 8;
    QFont font = FerrowaveBrand::mono(8.5, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.25);
    const double textHeight = QFontMetricsF(font).height();
    // Symbol, gap and text are centred as one block: at height 220 with text 12 high, 110 − 46 / 2
    // puts the top at 87.
    const double top = size_.height() / 2 - (symbol + spacing + textHeight) / 2;
    const QRectF icon(size_.width() / 2 - symbol / 2, top, symbol, symbol);
    Symbols::icon("plus.circle", Color::withOpacity(accent, 0.75), static_cast<int>(symbol)).paint(painter, icon.toRect());
    painter->setFont(font);
    painter->setPen(Color::withOpacity(accent, 0.6));
    painter->drawText(QRectF(0, icon.bottom() + spacing, size_.width(), textHeight), Qt::AlignHCenter | Qt::AlignTop,
                      uiText("NEUE SPUR"));
}

void AddLaneItem::hoverEnterEvent(QGraphicsSceneHoverEvent*) { setHovered(isEnabled()); }
void AddLaneItem::hoverLeaveEvent(QGraphicsSceneHoverEvent*) { setHovered(false); }

// Accepting the press makes this item the mouse grabber, so the release is delivered here.
void AddLaneItem::mousePressEvent(QGraphicsSceneMouseEvent* event) { event->accept(); }

void AddLaneItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
    // A grabbed release also arrives from outside the item, so letting go elsewhere cancels the
    // click.
    if (boundingRect().contains(event->pos()) && isEnabled() && add_) add_();
}

void AddLaneItem::setHovered(bool hovered) {
    // Repeated calls with the same state neither restart the fade nor notify onHover_ again.
    if (hovered == hovered_) return;
    hovered_ = hovered;
    // Starting from the current value lets a fade reversed at 0.3 continue from 0.3 without a
    // jump.
    const double now = fade_.currentValue().toDouble();
    fade_.stop();
    fade_.setStartValue(now);
    fade_.setEndValue(hovered ? 1.0 : 0.0);
    fade_.start();
    if (onHover_) onHover_(hovered);
}

}  // namespace fw
