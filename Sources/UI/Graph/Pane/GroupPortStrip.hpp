// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QGraphicsItem>
#include <string>
#include <vector>

#include "UI/SceneKit/Cards/PortPrefs.hpp"

namespace fw {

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

}  // namespace fw
