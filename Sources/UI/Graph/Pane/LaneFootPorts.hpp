// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QGraphicsItem>

#include "UI/SceneKit/Cards/PortPrefs.hpp"

namespace fw {

class SpurLaneFootItem;

/// The ports of a lane's foot: its bounds as the lane's input zone, its input and output 3 points outside
/// the edge that faces the outputs, and the empty jack 31 points out, green while the lane is live and red
/// otherwise. Drawn behind the foot; takes no pointer. Thread: GUI thread.
class LaneFootPorts final : public QGraphicsItem, public PortPublisher {
public:
    LaneFootPorts(SpurLaneFootItem& foot, int pair, QGraphicsItem* parent = nullptr);

    void setFlow(bool vertical);
    void setLive(bool live);

    void publishPorts(PortPrefs& prefs) const override;
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    /// The output port and the jack, in the foot's coordinates.
    QPointF outward(double distance) const;

    SpurLaneFootItem& foot_;
    int pair_;
    bool vertical_ = true;
    bool live_ = false;
};

}  // namespace fw
