// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "UI/Meters/MeterBarLayout.hpp"

namespace fw {

/// What a meter-and-volume strip shows and whom it tells: the owner builds it from its state and
/// turns the positions it reports (0…1) into gains with its own range and taper.
struct MeterStripModel {
    /// One bar per level (at least one bar, level 0 when empty).
    std::vector<float> levels;
    /// Per bar; may be shorter or empty.
    std::vector<std::string> labels;
    bool on = true;
    /// Volume positions: [0] is the shared line; in split mode [i] is channel i's. Empty: no volume.
    std::vector<double> lineFracs;
    /// Per bar; missing entries count as 1.
    std::vector<double> colorScales;
    /// The shared line's colour up to 1.001 (the horizontal stack; the vertical one uses the accent).
    std::optional<QColor> lineColor;
    /// False dims the line and ignores every gesture.
    bool enabled = true;
    bool split = false;
    /// A new position, and the channel in split mode (none: all channels).
    std::function<void(double position, std::optional<int> channel)> onSetFrac;
    /// When set, a press and its drag are one gesture: each position goes to onSetFrac to be heard, the one
    /// it is let go at to onCommit, once; a wheel step goes to onCommit alone. Without it every position
    /// goes to onSetFrac.
    std::function<void(double position, std::optional<int> channel)> onCommit;
    /// A gesture cut short, the strip hidden while held: what onSetFrac handed out is to be dropped.
    std::function<void()> onCancel;
    /// Asks the owner to switch split mode (Option held at the start of a drag).
    std::function<void()> onAltToggle;
    std::function<void()> onResetVolume;
};

/// The arithmetic of the two stacks: bar and row sizes, which channel lies under the pointer, the
/// position a pointer or a scroll gives, and the inputs of each bar. Tested without a screen.
namespace MeterStrip {

inline constexpr double barGap = 3;      // between the vertical stack's bars
inline constexpr double rowGap = 4;      // between the horizontal stack's rows
inline constexpr double height = 36;     // of the horizontal stack
inline constexpr double labelWidth = 24; // of the horizontal stack's label column
inline constexpr double scrollStep = 0.006;

int barCount(const MeterStripModel& model);
/// Split mode with at least two channels.
bool isSplit(const MeterStripModel& model);
/// Gestures act: a set-position callback, enabled, and a volume to set.
bool acceptsGestures(const MeterStripModel& model);

double verticalBarWidth(double width, int bars);
double horizontalRowHeight(int rows);
double horizontalLabelWidth(const MeterStripModel& model);

/// The channel under the pointer: x over (bar width + 3) for the vertical stack, y from the top over
/// (row height + 4) for the horizontal one, limited to the channels.
int verticalChannelAt(double x, double width, int bars);
int horizontalChannelAt(double yFromTop, int rows);

/// A pointer's position: 1 at the top of a vertical strip, 0 at its bottom; 0 at the left of a
/// horizontal strip's bars (right of its labels), 1 at its right end. Limited to 0…1.
double verticalPosition(double y, double stripHeight);
double horizontalPosition(double x, double labelWidth, double stripWidth);
/// A scroll of `amount` units from `base`, limited to 0…1.
double scrolled(double base, double amount);
/// The base a scroll starts from: channel's own line in split mode (the shared one when it has none).
double scrollBase(const MeterStripModel& model, std::optional<int> channel);

/// Bar i's inputs: its level, label and colour scale; its own line only in split mode.
MeterBarLayout::Input barInput(const MeterStripModel& model, int i);

/// The shared line (not in split mode): its rectangle in a strip of `size`, laid along the vertical
/// stack's height or across the horizontal stack's bars, and its colour; none without a volume.
struct SharedLine {
    QRectF rect;
    QColor color;
    double opacity;
};
std::optional<SharedLine> verticalSharedLine(const MeterStripModel& model, QSizeF size);
std::optional<SharedLine> horizontalSharedLine(const MeterStripModel& model, QSizeF size);

}  // namespace MeterStrip
}  // namespace fw
