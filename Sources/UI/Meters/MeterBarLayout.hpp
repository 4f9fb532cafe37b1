// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <optional>
#include <string>
#include <vector>

/// The segmented level meter: where a level sits on the −60…0 dBFS scale, how many LED segments a bar
/// of some length has, their colours and rectangles, the volume line and the label block. Plain
/// arithmetic, so the painters and the tests share it.
namespace fw::MeterBarLayout {

/// The level's place on the meter, 0…1, linear in decibels from −60 dBFS; 0 at or below 1e-7.
double levelPosition(float level);

/// LED segments of 7 points with 3 points between them along `length`: floor((length + 3) / 10), at
/// least 1.
int segmentCount(double length);

/// The colour of lit segment `index` of `count` by its place: run green below 0.64, warn yellow below
/// 0.80, orange below 0.92, alert red above.
const QColor& segmentColor(int index, int count);

struct Input {
    float level = 0;
    bool on = true;
    std::optional<std::string> label;
    /// Shortens the coloured part (the level after the volume); used within 0…1.
    double colorScale = 1;
    /// The volume line's place, 0 (bottom/left) … 1; none: no line.
    std::optional<double> lineFrac;
    bool lineDimmed = false;
};

struct Segment {
    QRectF rect;
    QColor color;
};

/// Everything a bar draws, in its own coordinates (top-left origin), back to front.
struct Bar {
    std::vector<Segment> segments;
    std::optional<QRectF> line;
    QColor lineColor;
    double lineOpacity = 1;
    std::optional<QRectF> labelBlock;
    /// The label block's 1-point edge line (top edge for vertical bars, right edge for horizontal).
    QRectF labelEdge;
};

/// A vertical bar of `size`: segments stacked from the bottom, the label block (20 points) below them.
Bar vertical(const Input& input, QSizeF size);
/// A horizontal bar of `size`: segments filling the width left to right, the label block (24 points) at
/// the left.
Bar horizontal(const Input& input, QSizeF size);

}  // namespace fw::MeterBarLayout
