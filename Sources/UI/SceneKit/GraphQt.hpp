// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include "UI/SceneKit/GraphGeometry.hpp"
#include "UI/SceneKit/GraphPath.hpp"

/// The graph's plain geometry as the toolkit's, for painting and hit areas.
namespace fw {

// Converts points, sizes and rectangles to Qt's types and back by copying their components, while
// a path goes to Qt only. The path overload replays the elements in order into a QPainterPath and
// remembers where the current subpath began, to decide whether to close it.
inline QPointF toQt(GraphPoint p) {
    return {p.x, p.y};
}
inline QRectF toQt(const GraphRect& r) {
    return {r.x, r.y, r.width, r.height};
}
inline QSizeF toQt(GraphSize s) {
    return {s.width, s.height};
}
inline GraphPoint fromQt(QPointF p) {
    return {p.x(), p.y()};
}
inline GraphRect fromQt(const QRectF& r) {
    return {r.x(), r.y(), r.width(), r.height()};
}
inline GraphSize fromQt(QSizeF s) {
    return {s.width(), s.height()};
}

/// Each subpath closed when it ends where it began.
inline QPainterPath toQt(const GraphPath& path) {
    QPainterPath result;
    GraphPoint start{};
    for (const GraphPath::Element& element : path.elements()) {
        switch (element.kind) {
            case GraphPath::Kind::move:
                // Has to run before moveTo(), which would replace the current position being
                // compared. An empty result also reports (0, 0), equal to the initial `start`,
                // hence the count check.
                if (result.elementCount() > 0 && result.currentPosition() == toQt(start))
                    result.closeSubpath();
                result.moveTo(toQt(element.to));
                start = element.to;
                break;
            case GraphPath::Kind::line: result.lineTo(toQt(element.to)); break;
            case GraphPath::Kind::quad: result.quadTo(toQt(element.control), toQt(element.to)); break;
        }
    }
    // No further move follows the last subpath, so it is closed here; a lone move stays as it is.
    if (result.elementCount() > 1 && result.currentPosition() == toQt(start)) result.closeSubpath();
    return result;
}

}  // namespace fw
