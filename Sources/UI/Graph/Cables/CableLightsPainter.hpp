// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QColor>
#include <QLineF>
#include <QPainterPath>
#include <cstdint>
#include <span>
#include <vector>

#include "UI/Graph/Cables/CableLights.hpp"

class QPainter;

namespace fw {

/// One cable of the level-LED layer with its paths as the toolkit's.
struct PaintedLight {
    CableLightItem item;
    /// The outlines of its glow and of its lit core around each core line, made once: a frame only
    /// fills them.
    std::vector<QPainterPath> glows;
    std::vector<QPainterPath> cores;
    /// Where its glow and LEDs can paint.
    QRectF bounds;

    static PaintedLight of(CableLightItem item);
};

/// The piece of an upper cable repainted over a lower cable's glow.
struct PaintedBridge {
    int lower = 0;
    int upper = 0;
    QLineF line;
};

/// Paints one frame of the level LEDs: the glow and lit core of every audible cable, its LED chain,
/// and the bridges that keep crossing cables on top. Thread: GUI thread.
namespace CableLightsPainter {

/// `brightness` holds one value per light (CableLights::brightness of its level).
void paintFrame(QPainter& painter, std::span<const PaintedLight> lights, std::span<const double> brightness,
                std::span<const PaintedBridge> bridges, std::int64_t step, const QColor& color);

}  // namespace CableLightsPainter
}  // namespace fw
