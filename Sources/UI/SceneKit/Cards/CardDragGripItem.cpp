// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SceneKit/Cards/CardDragGripItem.hpp"

#include <QApplication>
#include <QDrag>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QMimeData>
#include <QPainter>

#include "Foundation/UserDefaults.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/SceneKit/Cards/CardDragGrip.hpp"
#include "UI/SceneKit/GraphQt.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {

// Draws a card's dotted grip and turns a press followed by enough movement into a drag. Hover and
// emphasis both lead to one retarget step, which animates the opacity that painting reads. A press
// stores its screen point, moves are measured against it, and past the drag distance the provider
// is asked for the text and the drag runs to its end before the ended callback is called.
CardDragGripItem::CardDragGripItem(Provider provider, std::function<void()> ended, QGraphicsItem* parent)
    : QGraphicsObject(parent), provider_(std::move(provider)), ended_(std::move(ended)) {
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    setCursor(Qt::OpenHandCursor);
    setToolTip(uiText("Karte verschieben"));
    opacity_.setDuration(120);
    opacity_.setEasingCurve(QEasingCurve::OutCubic);
    // Start and end both hold the resting 0.18, so dotOpacity() has a value before the first fade.
    opacity_.setStartValue(CardDragGrip::dotOpacity(false, false));
    opacity_.setEndValue(CardDragGrip::dotOpacity(false, false));
    QObject::connect(&opacity_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void CardDragGripItem::setBand(const QRectF& band) {
    if (band == band_) return;
    // This must come before band_ changes: boundingRect() returns band_, and the scene still needs
    // the old area to update its index and repaint.
    prepareGeometryChange();
    band_ = band;
}

void CardDragGripItem::setEmphasized(bool emphasized) {
    if (emphasized == emphasized_) return;
    emphasized_ = emphasized;
    retarget();
}

double CardDragGripItem::dotOpacity() const {
    return opacity_.currentValue().toDouble();
}

void CardDragGripItem::retarget() {
    const double target = CardDragGrip::dotOpacity(hovering_, emphasized_);
    opacity_.stop();
    // Starting from the value on screen avoids a jump when a fade is reversed: a pointer leaving
    // at 0.5 fades from 0.5, not from 0.78.
    opacity_.setStartValue(opacity_.currentValue());
    opacity_.setEndValue(target);
    opacity_.start();
}

void CardDragGripItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(Color::withOpacity(Color::fwPaper(), dotOpacity()));
    for (const GraphRect& dot : CardDragGrip::dots(fromQt(band_))) painter->drawEllipse(toQt(dot));
}

void CardDragGripItem::hoverEnterEvent(QGraphicsSceneHoverEvent*) {
    hovering_ = true;
    retarget();
}

void CardDragGripItem::hoverLeaveEvent(QGraphicsSceneHoverEvent*) {
    hovering_ = false;
    retarget();
}

void CardDragGripItem::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    pressed_ = true;
    pressPoint_ = event->screenPos();
    // The accepted press makes this item the mouse grabber, so the following moves and the release
    // arrive here.
    event->accept();
}

void CardDragGripItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
    if (!pressed_) return;
    // Horizontal and vertical distance are added, so 6 right and 5 down count as 11. Screen points
    // keep the threshold independent of the canvas zoom.
    if ((event->screenPos() - pressPoint_).manhattanLength() < QApplication::startDragDistance()) return;
    // Cleared before the drag, since exec() runs its own event loop and one press must start one
    // drag at most.
    pressed_ = false;
    startDrag(event->widget());
}

void CardDragGripItem::mouseReleaseEvent(QGraphicsSceneMouseEvent*) {
    pressed_ = false;
}

void CardDragGripItem::startDrag(QWidget* source) {
    const std::optional<std::string> text = provider_ ? provider_() : std::nullopt;
    // Without a text or a source widget nothing starts, and the ended callback is not called
    // either.
    if (!text || !source) return;
    auto* mime = new QMimeData();
    mime->setText(qs(*text));
    auto* drag = new QDrag(source);
    drag->setMimeData(mime);
    // The preview is the card as the graph shows it, at the canvas zoom.
    if (QGraphicsItem* card = parentItem(); card && scene()) {
        // A missing setting counts as 1, and the floor of 0.1 keeps a zero or negative zoom from
        // emptying the preview.
        const double zoom = std::max(0.1, UserDefaults::standard().doubleValue("uiZoomV2").value_or(1.0));
        const QRectF bounds = card->sceneBoundingRect();
        QPixmap preview((bounds.size() * zoom).toSize());
        preview.fill(Qt::transparent);
        QPainter painter(&preview);
        painter.setRenderHint(QPainter::Antialiasing);
        // Renders the scene area under the card's bounds, scaled: a card of 200 by 120 at zoom 1.5
        // fills 300 by 180 pixels.
        scene()->render(&painter, QRectF(QPointF(), bounds.size() * zoom), bounds);
        painter.end();
        drag->setPixmap(preview);
        // Scaled like the picture, so the pointer holds the preview at the grip: a band centre at
        // (100, 8) and zoom 1.5 gives (150, 12). This expects the card's bounds to begin at its
        // own origin.
        drag->setHotSpot((mapToItem(card, band_.center()) * zoom).toPoint());
    }
    // A copy: the card, and this grip with it, may be gone when the drag returns.
    const auto ended = ended_;
    // Blocks until the drop or the cancel. The result is ignored, so the callback below runs in
    // both cases.
    drag->exec(Qt::MoveAction);
    if (ended) ended();
}

}  // namespace fw
