// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Meters/MeterBarLayout.hpp"

#include <algorithm>
#include <cmath>

#include "UI/Theme/Palette.hpp"

namespace fw::MeterBarLayout {
namespace {

// Computes the rectangles and colours of a segmented meter without painting anything. Both
// orientations follow the same path: take the label's share off the length, derive the segment
// count, turn the level into lit and ghosted counts, then place segments, volume line and label
// block. They differ in that vertical segments keep their fixed length while horizontal ones
// stretch.
constexpr double segmentLength = 7;
constexpr double segmentGap = 3;
constexpr double verticalLabelHeight = 20;
constexpr double horizontalLabelWidth = 24;

// NaN needs its own case because std::clamp would let it through, and converting it to int later
// is undefined.
double clamp01(double v) { return std::isnan(v) ? 0 : std::clamp(v, 0.0, 1.0); }

// What colours segment i: lit by the level after the volume, ghosted (dim white) by the level
// before it, dark otherwise.
QColor fill(int i, int n, int lit, int ghosts, bool on) {
    // lit never exceeds ghosts, so a bar that is off shows its whole level as ghosts.
    if (on && i < lit) return Color::withOpacity(segmentColor(i, n), 0.92);
    return Color::withOpacity(Qt::white, i < ghosts ? 0.22 : 0.075);
}

// How many segments a segment area holds, and how many the level lights and ghosts.
struct Counts {
    int segments;
    int lit;
    int ghosts;
};

// An area of 197 holds 20 segments. Level 0.1 is −20 dB, so p is about 0.667 and 13 segments are
// ghosted; a colour scale of 0.5 lights 6 of them.
Counts counts(const Input& input, double area) {
    const int n = segmentCount(area);
    const double p = levelPosition(input.level);
    const double s = clamp01(p * clamp01(input.colorScale));
    return {n, static_cast<int>(std::floor(s * n)), static_cast<int>(std::floor(p * n))};
}

void addLine(Bar& bar, const Input& input, QRectF rect, const QColor& normalColor) {
    if (!input.lineFrac) return;
    bar.line = rect;
    // Callers clamp the line's place, so 1.2 sits where 1 does and only the warning colour tells
    // them apart.
    bar.lineColor = *input.lineFrac > 1.001 ? Color::fwWarn() : normalColor;
    bar.lineOpacity = input.lineDimmed ? 0.35 : 1.0;
}

}  // namespace

double levelPosition(float level) {
    // Written as a negated comparison so that NaN also gives 0; it keeps zero and negative levels
    // away from the logarithm too.
    if (!(level > 1e-7f)) return 0;
    return clamp01((20 * std::log10(static_cast<double>(level)) + 60) / 60);
}

// The last segment needs no gap after it, hence the added one: 47 points hold 5 segments, 46 only
// 4. The 10 is segmentLength plus segmentGap and must change with them.
int segmentCount(double length) { return std::max(1, static_cast<int>(std::floor((length + segmentGap) / 10))); }

const QColor& segmentColor(int index, int count) {
    // A single segment would divide by zero, so its index is used directly. Of 20 segments, 0–12
    // are green, 13–15 yellow, 16–17 orange and 18–19 red.
    const double v = count == 1 ? index : static_cast<double>(index) / (count - 1);
    if (v < 0.64) return Color::fwRun();
    if (v < 0.80) return Color::fwWarn();
    if (v < 0.92) return Color::fwOrange();
    return Color::fwAlert();
}

Bar vertical(const Input& input, QSizeF size) {
    Bar bar;
    const double label = input.label ? verticalLabelHeight : 0;
    const double area = std::max(1.0, size.height() - label);
    const auto [n, lit, ghosts] = counts(input, area);
    bar.segments.reserve(static_cast<std::size_t>(n));
    // y grows downwards, so segment 0 lies at the bottom of the area and leftover points stay free
    // at the top.
    for (int i = 0; i < n; ++i)
        bar.segments.push_back({QRectF(0, area - segmentLength - (segmentLength + segmentGap) * i, size.width(),
                                       segmentLength),
                                fill(i, n, lit, ghosts, input.on)});
    if (input.lineFrac) {
        const double f = clamp01(*input.lineFrac);
        // At height 100 with a label and f = 0.5, lift is 20 + 77.5 * 0.5 = 38.75 and the line's
        // top is at 58.75; f = 1 puts it at 0.
        const double lift = label + std::max(0.0, (size.height() - label - 2.5) * f);
        addLine(bar, input, QRectF(0, size.height() - lift - 2.5, size.width(), 2.5), Color::fwAccent());
    }
    if (input.label) {
        // The block takes 19 of the 20 points reserved, leaving one free below the segments.
        bar.labelBlock = QRectF(0, size.height() - 19, size.width(), 19);
        bar.labelEdge = QRectF(0, size.height() - 19, size.width(), 1);
    }
    return bar;
}

Bar horizontal(const Input& input, QSizeF size) {
    Bar bar;
    const double label = input.label ? horizontalLabelWidth : 0;
    const double area = std::max(1.0, size.width() - label);
    const auto [n, lit, ghosts] = counts(input, area);
    // Stretching uses up the remainder: an area of 100 holds 10 segments, each (100 − 27) / 10 =
    // 7.3 wide.
    const double w = std::max(1.0, (area - segmentGap * (n - 1)) / n);
    const double height = std::max(1.0, size.height() - 2);
    bar.segments.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        bar.segments.push_back({QRectF(label + (w + segmentGap) * i, 1, w, height), fill(i, n, lit, ghosts, input.on)});
    if (input.lineFrac) {
        const double f = clamp01(*input.lineFrac);
        // The line spans the full height, one point beyond the segments at top and bottom.
        addLine(bar, input, QRectF(label + std::max(0.0, (size.width() - label - 2) * f), 0, 2, size.height()),
                Color::withOpacity(Qt::white, 0.95));
    }
    if (input.label) {
        const double blockHeight = std::max(8.0, size.height());
        bar.labelBlock = QRectF(0, 0, horizontalLabelWidth, blockHeight);
        bar.labelEdge = QRectF(horizontalLabelWidth - 1, 0, 1, blockHeight);
    }
    return bar;
}

}  // namespace fw::MeterBarLayout
