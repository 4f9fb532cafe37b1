// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Graph/Pane/GraphLaneItems.hpp"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>

#include "UI/Foundation/QtText.hpp"
#include "UI/Graph/Cables/CableMarkPainter.hpp"
#include "UI/Graph/GraphQt.hpp"
#include "UI/Graph/Lanes/SpurLaneFootItem.hpp"
#include "UI/PatchView/PortRef.hpp"
#include "UI/Symbols/Symbols.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

// Places the pieces around the lane feet: the ports and empty jack beside a foot, the port of a
// group strip, the slot that adds a lane and the dashed preview. The port publishers take the
// geometry as it is at the call and enter it into a PortPrefs in scene coordinates. The add slot
// sends its hover events and its disabling through setHovered, which alone retargets the fade and
// tells the host.
constexpr double portOffset = 3, jackOffset = 31, laneForkGap = 11.5;
constexpr int laneLimit = 8;

std::string lanePort(int pair, PortRef::End end) { return PortRef{ElementRef::lane(pair), end}.laneKey(); }

}  // namespace

LaneFootPorts::LaneFootPorts(SpurLaneFootItem& foot, int pair, QGraphicsItem* parent)
    : QGraphicsItem(parent), foot_(foot), pair_(pair) {
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
}

void LaneFootPorts::setFlow(bool vertical) {
    if (vertical == vertical_) return;
    // boundingRect depends on vertical_, so the scene must be told while the old value still
    // holds; otherwise it keeps a stale rect.
    prepareGeometryChange();
    vertical_ = vertical;
}

void LaneFootPorts::setLive(bool live) {
    if (live == live_) return;
    live_ = live;
    // Only the jack's colour depends on live_, so a repaint is enough.
    update();
}

// Starts from the middle of the top edge in vertical flow, of the left edge otherwise. For foot
// bounds (0, 0, 100, 40), a distance of 31 gives (50, -31) or (-31, 20).
QPointF LaneFootPorts::outward(double distance) const {
    const QRectF bounds = foot_.boundingRect();
    return vertical_ ? QPointF(bounds.center().x(), bounds.top() - distance)
                     : QPointF(bounds.left() - distance, bounds.center().y());
}

void LaneFootPorts::publishPorts(PortPrefs& prefs) const {
    // Both ends of a lane meet at the edge that faces the outputs: what feeds the lane plugs in there,
    // and its monitor cables leave from there.
    const GraphPoint port = fromQt(foot_.mapToScene(outward(portOffset)));
    prefs.merge(PortPrefs::port(lanePort(pair_, PortRef::End::in), port, laneForkGap));
    prefs.merge(PortPrefs::port(lanePort(pair_, PortRef::End::out), port, laneForkGap));
    prefs.addZone(lanePort(pair_, PortRef::End::in), fromQt(foot_.sceneBoundingRect()));
}

QRectF LaneFootPorts::boundingRect() const {
    // Centred on the same point that paint uses; a jack mark reaching more than 14 points from it
    // would leave traces.
    const QPointF jack = mapFromItem(&foot_, outward(jackOffset));
    return QRectF(jack - QPointF(14, 14), QSizeF(28, 28));
}

void LaneFootPorts::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    painter->setRenderHint(QPainter::Antialiasing);
    CableMarkPainter::paintEmptyJack(*painter, mapFromItem(&foot_, outward(jackOffset)),
                                     live_ ? Color::fwRun() : Color::fwAlert());
}

void GroupPortStrip::publishPorts(PortPrefs& prefs) const {
    const GraphRect zone = fromQt(sceneBoundingRect());
    if (anchor_) prefs.addPorts(ids_, fromQt(mapToScene(rect_.center())), 0);
    prefs.addZones(ids_, zone);
}

AddLaneItem::AddLaneItem(std::function<void()> add, std::function<void(bool)> hovered, QGraphicsItem* parent)
    : QGraphicsObject(parent), add_(std::move(add)), onHover_(std::move(hovered)) {
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    fade_.setDuration(140);
    fade_.setEasingCurve(QEasingCurve::OutCubic);
    // Equal ends at 0 keep the slot blank until setHovered gives the fade a target.
    fade_.setStartValue(0.0);
    fade_.setEndValue(0.0);
    QObject::connect(&fade_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void AddLaneItem::setSize(QSizeF size) {
    if (size == size_) return;
    prepareGeometryChange();
    size_ = size;
}

void AddLaneItem::setPairCount(int pairs) {
    setEnabled(pairs < laneLimit);
    // Channels count from 1, two to a lane: with 2 lanes in use the next pair is 5 & 6.
    setToolTip(qs(localizedFormat("Neue Dado anlegen (Kanal %lld & %lld)", 2LL * pairs + 1, 2LL * pairs + 2)));
    // The slot can fill up while the pointer is still over it, so the highlight is withdrawn here
    // as well.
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
    // Centres plus and text as one block: for height 100 and text height 12 the block is 46 high
    // and starts at 27.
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

// Accepting the press makes this item the mouse grabber; without that the release would not arrive
// here.
void AddLaneItem::mousePressEvent(QGraphicsSceneMouseEvent* event) { event->accept(); }

void AddLaneItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
    // A release outside the slot cancels the click, and the slot may have been disabled since the
    // press.
    if (boundingRect().contains(event->pos()) && isEnabled() && add_) add_();
}

void AddLaneItem::setHovered(bool hovered) {
    if (hovered == hovered_) return;
    hovered_ = hovered;
    // Starting from the current opacity avoids a jump: leaving at 0.4 fades from 0.4 to 0, not
    // from 1.
    const double now = fade_.currentValue().toDouble();
    fade_.stop();
    fade_.setStartValue(now);
    fade_.setEndValue(hovered ? 1.0 : 0.0);
    fade_.start();
    if (onHover_) onHover_(hovered);
}

void LanePreviewItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    QPen pen(Color::withOpacity(Color::fwAccent(), 0.18), 1);
    pen.setDashPattern({6, 6});
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    // The half-point inset keeps the whole 1-point line inside boundingRect.
    painter->drawRect(rect_.adjusted(0.5, 0.5, -0.5, -0.5));
}

}  // namespace fw
