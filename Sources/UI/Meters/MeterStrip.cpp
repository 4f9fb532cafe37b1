// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Meters/MeterStrip.hpp"

#include <algorithm>
#include <cmath>

#include "UI/Theme/Palette.hpp"

namespace fw::MeterStrip {
namespace {

// NaN is caught first because std::clamp would hand it back unchanged, and it would then reach
// positions and rectangles.
double clamp01(double v) { return std::isnan(v) ? 0 : std::clamp(v, 0.0, 1.0); }

int channelAt(double coordinate, double pitch, int count) {
    // Written as a negated comparison so that a NaN pitch also ends here, as zero and negative
    // ones do.
    if (!(pitch > 0)) return 0;
    // The gap after a bar counts as part of it: with a pitch of 14, coordinate 13 gives 0 and 14
    // gives 1. `count` must be at least 1, or the clamp's bounds cross.
    return std::clamp(static_cast<int>(std::trunc(coordinate / pitch)), 0, count - 1);
}

std::optional<SharedLine> sharedLine(const MeterStripModel& model, const QColor& normal, QRectF rect) {
    // The raw position is compared, not the clamped one its callers place the line by, so a line
    // resting at the end still shows in the warning colour when its value is beyond 1.001.
    SharedLine line{rect, model.lineFracs[0] > 1.001 ? Color::fwWarn() : normal, model.enabled ? 1.0 : 0.35};
    return line;
}

}  // namespace

// Never 0, which the divisions by the bar count and the limit `count - 1` in channelAt rely on.
int barCount(const MeterStripModel& model) { return std::max<int>(1, static_cast<int>(model.levels.size())); }

bool isSplit(const MeterStripModel& model) { return model.split && model.levels.size() >= 2; }

bool acceptsGestures(const MeterStripModel& model) {
    return model.onSetFrac && model.enabled && !model.lineFracs.empty();
}

double verticalBarWidth(double width, int bars) {
    if (bars == 1) return width;
    // Three bars in a width of 39 get (39 - 6) / 3 = 11 each. The floor of 1 keeps crowded bars
    // visible, though together they may then be wider than the strip.
    return std::max(1.0, (width - barGap * (bars - 1)) / bars);
}

// Two rows get (36 - 4) / 2 = 16 each; ten would get 0 and are held at 1.
double horizontalRowHeight(int rows) { return std::max(1.0, (height - rowGap * (rows - 1)) / rows); }

double horizontalLabelWidth(const MeterStripModel& model) { return model.labels.empty() ? 0 : labelWidth; }

int verticalChannelAt(double x, double width, int bars) {
    return channelAt(x, verticalBarWidth(width, bars) + barGap, bars);
}

int horizontalChannelAt(double yFromTop, int rows) {
    return channelAt(yFromTop, horizontalRowHeight(rows) + rowGap, rows);
}

double verticalPosition(double y, double stripHeight) {
    // Below a height of 1 the coordinate is used undivided, which avoids a division by zero. In a
    // strip 100 tall, y = 25 gives 0.75.
    return 1 - clamp01(stripHeight >= 1 ? y / stripHeight : y);
}

double horizontalPosition(double x, double labels, double stripWidth) {
    const double span = stripWidth - labels;
    // With labels 24 wide in a strip of 124, x = 74 gives 0.5; a point over the labels comes out
    // negative and is limited to 0.
    return clamp01(span >= 1 ? (x - labels) / span : x - labels);
}

double scrolled(double base, double amount) { return clamp01(base + scrollStep * amount); }

double scrollBase(const MeterStripModel& model, std::optional<int> channel) {
    if (channel && *channel < static_cast<int>(model.lineFracs.size()))
        return model.lineFracs[static_cast<std::size_t>(*channel)];
    return model.lineFracs.empty() ? 0 : model.lineFracs[0];
}

MeterBarLayout::Input barInput(const MeterStripModel& model, int i) {
    const auto at = static_cast<std::size_t>(i);
    MeterBarLayout::Input input;
    input.level = at < model.levels.size() ? model.levels[at] : 0;
    input.on = model.on;
    if (at < model.labels.size()) input.label = model.labels[at];
    input.colorScale = at < model.colorScales.size() ? model.colorScales[at] : 1;
    // Bars carry lines only in split mode, just when the two shared-line functions return none, so
    // a strip never draws both kinds.
    if (isSplit(model) && at < model.lineFracs.size()) input.lineFrac = model.lineFracs[at];
    input.lineDimmed = !model.enabled;
    return input;
}

std::optional<SharedLine> verticalSharedLine(const MeterStripModel& model, QSizeF size) {
    if (model.lineFracs.empty() || isSplit(model)) return std::nullopt;
    // The travel is shortened by the line's own 2.5 so that it stays inside at both ends. At
    // height 102.5 and position 0.5 the lift is 50 and the line's top lies at 50.
    const double lift = std::max(0.0, (size.height() - 2.5) * clamp01(model.lineFracs[0]));
    return sharedLine(model, Color::fwAccent(), QRectF(0, size.height() - lift - 2.5, size.width(), 2.5));
}

std::optional<SharedLine> horizontalSharedLine(const MeterStripModel& model, QSizeF size) {
    if (model.lineFracs.empty() || isSplit(model)) return std::nullopt;
    const double labels = horizontalLabelWidth(model);
    // The same shortened travel, begun right of the labels: width 126.5 with labels 24 leaves 100,
    // so position 0.5 puts the line at 74.
    const double x = labels + std::max(0.0, (size.width() - labels - 2.5) * clamp01(model.lineFracs[0]));
    return sharedLine(model, model.lineColor.value_or(Color::fwAccent()), QRectF(x, 0, 2.5, size.height()));
}

}  // namespace fw::MeterStrip
