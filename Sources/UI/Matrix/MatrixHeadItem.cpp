// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Matrix/MatrixHeadItem.hpp"

#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneDragDropEvent>
#include <QMimeData>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <utility>

#include "Foundation/Localization.hpp"
#include "UI/Matrix/MatrixLayout.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/Symbols/Symbols.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

// Paints the matrix's corner, section labels, add heads and card frames, and turns pointer, menu
// and drag events on them into callbacks. The kind in look_ settles at construction which mouse
// input an item takes, and later which branch paint follows. Heads that take part in reordering
// share one MatrixHeadDrag through a plain pointer: enter and leave move its target, a drop uses
// up its dragged element, and each of these steps calls changed. The insertion bar is not stored
// as a flag but worked out from that shared state at each paint, so a head shows it only after a
// repaint.
QColor alpha(QColor color, double opacity) {
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

QFont spaced(QFont font, double spacing) {
    font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return font;
}

void drawPanel(QPainter& painter, const QRectF& rect, double radius, const QColor& fill) {
    painter.setBrush(fill);
    painter.setPen(QPen(alpha(Qt::white, 0.12), 1));
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

}  // namespace

MatrixHeadItem::MatrixHeadItem(Look look, QSizeF size, QGraphicsItem* parent)
    : QGraphicsObject(parent),
      look_(std::move(look)),
      size_(size),
      face_(0.0, Matrix::addHeadFadeMilliseconds, [this](double) { update(); }) {
    // Without hover events hovered_ and face_ keep their start values, so the fade concerns add
    // heads alone.
    setAcceptHoverEvents(look_.kind == Kind::addHead);
    // A card's frame lets presses through to the card, whose grip starts the drag.
    setAcceptedMouseButtons(look_.kind == Kind::label || look_.kind == Kind::corner || look_.kind == Kind::cardHost
                                ? Qt::NoButton
                                : Qt::LeftButton);
    if (look_.kind == Kind::addHead) setToolTip(qs(localizedFormat("%s hinzufügen", utf8(look_.title))));
}

QRectF MatrixHeadItem::boundingRect() const { return {QPointF(), size_}; }

// prepareGeometryChange has to run before size_ changes: boundingRect reads size_, and the scene
// needs the old bounds to update its index and clear the old area.
void MatrixHeadItem::setSize(QSizeF size) {
    if (size == size_) return;
    prepareGeometryChange();
    size_ = size;
}

void MatrixHeadItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    QPainter& p = *painter;
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = boundingRect();
    // The bar comes before the switch because a cardHost returns there at once and has nothing
    // else to paint.
    if (showsInsertBar()) {
        p.setPen(Qt::NoPen);
        p.setBrush(Color::fwAccent());
        // In a 200 by 80 head the horizontal bar runs from x 6 with width 188, the vertical one
        // from y 6 with height 68.
        p.drawRoundedRect(horizontalBar_ ? QRectF(6, 0, r.width() - 12, 3) : QRectF(0, 6, 3, r.height() - 12), 2, 2);
    }
    switch (look_.kind) {
    case Kind::cardHost: return;
    case Kind::label: {
        double x = 0;
        if (!look_.symbol.isEmpty()) {
            Symbols::paint(p, QRectF(0, r.center().y() - 7, 14, 14), utf8(look_.symbol), Color::fwAccent());
            // The title clears the 14 wide symbol by 7.
            x = 21;
        }
        p.setFont(spaced(FerrowaveBrand::mono(11.5, QFont::Bold), 1.8));
        p.setPen(alpha(Color::fwAccent(), 0.9));
        p.drawText(r.adjusted(x, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, look_.title);
        return;
    }
    case Kind::corner: {
        drawPanel(p, r, 12, alpha(Color::fwInk2(), 0.72));
        p.setFont(spaced(FerrowaveBrand::mono(9, QFont::Bold), 1.6));
        p.setPen(Color::fwAccent());
        // Both texts are placed up from the bottom edge: with the bottom at 100 the title takes 57
        // to 69 and the subtitle 74 to 88, which leaves 5 between them and 12 below.
        p.drawText(QRectF(12, r.bottom() - 12 - 14 - 5 - 12, r.width() - 24, 12), Qt::AlignLeft | Qt::AlignBottom,
                   look_.title);
        p.setFont(FerrowaveBrand::sans(11, QFont::Medium));
        p.setPen(Color::fwMuted());
        p.drawText(QRectF(12, r.bottom() - 12 - 14, r.width() - 24, 14), Qt::AlignLeft | Qt::AlignBottom,
                   look_.subtitle);
        return;
    }
    case Kind::addHead: {
        // Nothing until the pointer rests on it; the almost clear fill still takes hover and clicks.
        p.fillRect(r, alpha(Qt::white, 0.001));
        if (face_.value() <= 0) return;
        // Multiplied rather than set, so an opacity the item already has still counts: 0.5 on the
        // item and a face at 0.5 paint at 0.25.
        p.setOpacity(p.opacity() * face_.value());
        p.setBrush(alpha(Qt::white, 0.02));
        QPen dashed(alpha(Color::fwAccent(), 0.3), 1);
        dashed.setDashPattern({4, 4});
        p.setPen(dashed);
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        // The circle's centre sits 10 above the middle to make room for the title, which starts 22
        // below that centre, 8 under the circle's edge.
        const QPointF c = r.center() - QPointF(0, 10);
        p.setPen(QPen(Color::fwAccent(), 1.5));
        p.setBrush(alpha(Color::fwAccent(), 0.12));
        p.drawEllipse(c, 14, 14);
        Symbols::paint(p, QRectF(c.x() - 7, c.y() - 7, 14, 14), "plus", Color::fwAccent());
        p.setFont(spaced(FerrowaveBrand::mono(8.5, QFont::Bold), 1.25));
        p.setPen(Color::fwAccent());
        p.drawText(QRectF(0, c.y() + 22, r.width(), 14), Qt::AlignHCenter | Qt::AlignTop, look_.title.toUpper());
        return;
    }
    }
}

// A null drag turns drops off again; the handlers test drag_ first, so the other values may stay
// set. The drag state is not owned and must outlive its use here.
void MatrixHeadItem::setReorder(MatrixHeadDrag* drag, ElementRef element, bool horizontal,
                                std::function<bool(const ElementRef&)> onDrop) {
    drag_ = drag;
    element_ = std::move(element);
    horizontalBar_ = horizontal;
    onDrop_ = std::move(onDrop);
    setAcceptDrops(drag_ != nullptr);
}

// The target alone is not enough: a head dragged over itself, or a text drag with no dragged
// element set, shows no bar.
bool MatrixHeadItem::showsInsertBar() const {
    return drag_ && element_ && drag_->target == element_ && drag_->dragged && *drag_->dragged != *element_;
}

void MatrixHeadItem::dragEnterEvent(QGraphicsSceneDragDropEvent* event) {
    if (!drag_ || !event->mimeData()->hasText()) return event->ignore();
    event->acceptProposedAction();
    drag_->target = element_;
    if (drag_->changed) drag_->changed();
}

void MatrixHeadItem::dragMoveEvent(QGraphicsSceneDragDropEvent* event) {
    if (!drag_ || !event->mimeData()->hasText()) return event->ignore();
    event->acceptProposedAction();
}

void MatrixHeadItem::dragLeaveEvent(QGraphicsSceneDragDropEvent*) {
    // A head entered meanwhile keeps its mark.
    if (!drag_ || drag_->target != element_) return;
    drag_->target.reset();
    if (drag_->changed) drag_->changed();
}

// The dragged element is moved out and the shared state cleared before onDrop runs, so changed
// already sees a finished drag. A missing onDrop counts as a refusal.
void MatrixHeadItem::dropEvent(QGraphicsSceneDragDropEvent* event) {
    // The drop's text is not read: the drag state names the head.
    if (!drag_ || !drag_->dragged) return event->ignore();
    const ElementRef dragged = *std::exchange(drag_->dragged, std::nullopt);
    drag_->target.reset();
    if (drag_->changed) drag_->changed();
    const bool taken = onDrop_ && onDrop_(dragged);
    if (taken)
        event->acceptProposedAction();
    else
        event->ignore();
}

void MatrixHeadItem::hoverEnterEvent(QGraphicsSceneHoverEvent*) {
    hovered_ = true;
    face_.to(1);
}

void MatrixHeadItem::hoverLeaveEvent(QGraphicsSceneHoverEvent*) {
    hovered_ = false;
    face_.to(0);
}

// Accepting the press makes this item the mouse grabber; otherwise the release that makes the
// click would not arrive.
void MatrixHeadItem::mousePressEvent(QGraphicsSceneMouseEvent* event) { event->accept(); }

// Letting go outside the bounds cancels the click, since the grabber gets the release wherever the
// pointer is.
void MatrixHeadItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
    if (onClick && boundingRect().contains(event->pos())) onClick(event->screenPos());
}

// An ignored event goes on to the items below, so a head without a menu does not block theirs.
void MatrixHeadItem::contextMenuEvent(QGraphicsSceneContextMenuEvent* event) {
    if (!onMenu) return event->ignore();
    onMenu(event->screenPos());
    event->accept();
}

}  // namespace fw
