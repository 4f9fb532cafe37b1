// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QGraphicsObject>
#include <QVariantAnimation>
#include <functional>
#include <string>
#include <vector>

#include "UI/Graph/Cables/PortPrefs.hpp"

namespace fw {

class GraphStore;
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

/// A group's strip as the ports of its members: every member's cable leaves from the strip's centre and
/// the strip is their zone. Invisible. Thread: GUI thread.
class GroupPortStrip final : public QGraphicsItem, public PortPublisher {
public:
    explicit GroupPortStrip(QGraphicsItem* parent = nullptr) : QGraphicsItem(parent) {
        setAcceptedMouseButtons(Qt::NoButton);
    }
    /// `anchor` false: the strip only takes the members' zones (a collapsed output group).
    void set(QRectF rect, std::vector<std::string> ids, bool anchor) {
        prepareGeometryChange();
        rect_ = rect;
        ids_ = std::move(ids);
        anchor_ = anchor;
    }
    void publishPorts(PortPrefs& prefs) const override;
    QRectF boundingRect() const override { return rect_; }
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}

private:
    QRectF rect_;
    std::vector<std::string> ids_;
    bool anchor_ = true;
};

/// The slot after the last lane foot: invisible until the pointer is over it, then "NEUE SPUR" under a
/// plus; a click anywhere in it adds the next lane. Disabled with eight lanes. Thread: GUI thread.
class AddLaneItem final : public QGraphicsObject {
public:
    AddLaneItem(std::function<void()> add, std::function<void(bool)> hovered, QGraphicsItem* parent = nullptr);

    void setSize(QSizeF size);
    /// The lanes the own device has now: the help names the next pair's channels.
    void setPairCount(int pairs);
    bool isHovered() const noexcept { return hovered_; }

    QRectF boundingRect() const override { return {QPointF(), size_}; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    void setHovered(bool hovered);

    std::function<void()> add_;
    std::function<void(bool)> onHover_;
    QSizeF size_;
    bool hovered_ = false;
    QVariantAnimation fade_;
};

/// The dashed outline of the lane that adding one would make. Thread: GUI thread.
class LanePreviewItem final : public QGraphicsItem {
public:
    explicit LanePreviewItem(QGraphicsItem* parent = nullptr) : QGraphicsItem(parent) {
        setAcceptedMouseButtons(Qt::NoButton);
    }
    void setRect(QRectF rect) {
        prepareGeometryChange();
        rect_ = rect;
    }
    QRectF boundingRect() const override { return rect_; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QRectF rect_;
};

}  // namespace fw
