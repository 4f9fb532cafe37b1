// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QEvent>
#include <QGraphicsEffect>
#include <QGraphicsItem>
#include <QGraphicsView>
#include <QObject>
#include <QPaintEvent>
#include <QRegion>
#include <QWidget>
#include <string>

namespace fw::test {

/// The parts of a widget it was asked to paint again, and how many paints it took.
class RepaintRecorder final : public QObject {
public:
    explicit RepaintRecorder(QWidget& widget) { widget.installEventFilter(this); }
    QRegion painted;
    int paints = 0;

    /// What was painted outside the item's bounds in the view, with the margin a view keeps for
    /// anti-aliased edges; everything painted when there is no item.
    QRegion beyond(const QGraphicsView& view, const QGraphicsItem* item) const {
        if (!item) return painted;
        return painted - view.mapFromScene(item->sceneBoundingRect()).boundingRect().adjusted(-4, -4, 4, 4);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            painted += static_cast<QPaintEvent*>(event)->region();
            ++paints;
        }
        return false;
    }
};

/// How often a scene item is painted, by its view or into any other picture: a pass-through effect on the
/// item counts its paints. The item owns the effect, and must have none of its own.
class ItemPaints final : public QGraphicsEffect {
public:
    static ItemPaints& on(QGraphicsItem& item) {
        auto* counter = new ItemPaints;
        item.setGraphicsEffect(counter);
        return *counter;
    }
    int paints = 0;

protected:
    void draw(QPainter* painter) override {
        ++paints;
        drawSource(painter);
    }
};

/// "x,y w×h" of a region's bounds, for a failure's message.
inline std::string describe(const QRegion& region) {
    const QRect r = region.boundingRect();
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "×" +
           std::to_string(r.height());
}

}  // namespace fw::test
