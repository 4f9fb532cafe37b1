// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Graph/Pane/LaneFootPorts.hpp"

#include <QPainter>
#include <string>

#include "UI/Graph/Cables/CableMarkPainter.hpp"
#include "UI/PatchView/PortRef.hpp"
#include "UI/SceneKit/GraphQt.hpp"
#include "UI/SceneKit/Lanes/SpurLaneFootItem.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

// Publishes where cables meet a lane's foot and paints the empty jack beside it. Ports and jack
// come from the same outward direction, so one change of flow moves them together. The item reads
// the foot's geometry at each call and holds only a reference, so the foot must outlive it.
constexpr double portOffset = 3, jackOffset = 31, laneForkGap = 11.5;

std::string lanePort(int pair, PortRef::End end) { return PortRef{ElementRef::lane(pair), end}.laneKey(); }

}  // namespace

LaneFootPorts::LaneFootPorts(SpurLaneFootItem& foot, int pair, QGraphicsItem* parent)
    : QGraphicsItem(parent), foot_(foot), pair_(pair) {
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
}

void LaneFootPorts::setFlow(bool vertical) {
    if (vertical == vertical_) return;
    // Must come before vertical_ changes, as the scene still needs the area the jack is about to
    // leave.
    prepareGeometryChange();
    vertical_ = vertical;
}

void LaneFootPorts::setLive(bool live) {
    if (live == live_) return;
    live_ = live;
    update();
}

// Works in the foot's coordinates, so publishPorts maps the result to the scene, and boundingRect
// and paint map it to this item.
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
    // Only the input end gets the foot's area as a zone; the output end has just its point.
    prefs.addZone(lanePort(pair_, PortRef::End::in), fromQt(foot_.sceneBoundingRect()));
}

QRectF LaneFootPorts::boundingRect() const {
    // The same mapping as in paint; if the two differed, the jack would be drawn outside the area
    // the scene repaints.
    const QPointF jack = mapFromItem(&foot_, outward(jackOffset));
    return QRectF(jack - QPointF(14, 14), QSizeF(28, 28));
}

void LaneFootPorts::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    painter->setRenderHint(QPainter::Antialiasing);
    CableMarkPainter::paintEmptyJack(*painter, mapFromItem(&foot_, outward(jackOffset)),
                                     live_ ? Color::fwRun() : Color::fwAlert());
}

}  // namespace fw
