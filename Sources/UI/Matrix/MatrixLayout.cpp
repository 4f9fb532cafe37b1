// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Matrix/MatrixLayout.hpp"

#include <algorithm>
#include <cmath>

#include "Foundation/UserDefaults.hpp"
#include "UI/SceneKit/Viewport/GraphZoom.hpp"

namespace fw::Matrix {

// Turns the saved view settings and a patch snapshot into the matrix's geometry at natural size
// and the zoom to show it at. Settings::read takes one copy of the defaults, with a fallback for
// each missing key; stepZoom and toggledLock return altered copies, and write stores them against
// the copy held before. Independently, grid() stacks the lines from top to bottom into a Grid. The
// origin lookups and groupMarks then read positions from that Grid, while foldMotion compares two
// of them. Nothing here keeps state between calls.
Settings Settings::read(const UserDefaults& defaults) {
    Settings s;
    s.uiZoom = defaults.doubleValue(uiZoomKey).value_or(1.0);
    s.density = defaults.stringValue(densityKey).value_or("full");
    s.viewLocked = defaults.boolValue(viewLockedKey).value_or(false);
    s.lockZoom = defaults.doubleValue(lockZoomKey).value_or(1.0);
    s.lockDensity = defaults.stringValue(lockDensityKey).value_or("full");
    s.autoFit = defaults.boolValue(autoFitKey).value_or(true);
    s.coachDismissed = defaults.boolValue(coachDismissedKey).value_or(false);
    return s;
}

// Only changed members are written, so a key that something else changed since `before` was read
// keeps its newer value unless this copy changed it too.
void Settings::write(UserDefaults& defaults, const Settings& before) const {
    if (uiZoom != before.uiZoom) defaults.set(uiZoomKey, uiZoom);
    if (density != before.density) defaults.set(densityKey, density);
    if (viewLocked != before.viewLocked) defaults.set(viewLockedKey, viewLocked);
    if (lockZoom != before.lockZoom) defaults.set(lockZoomKey, lockZoom);
    if (lockDensity != before.lockDensity) defaults.set(lockDensityKey, lockDensity);
    if (autoFit != before.autoFit) defaults.set(autoFitKey, autoFit);
    if (coachDismissed != before.coachDismissed) defaults.set(coachDismissedKey, coachDismissed);
}

bool isMinimal(const Settings& settings) {
    return (settings.viewLocked ? settings.lockDensity : settings.density) == "minimal";
}

// Header and collapsed lines keep their default heights, 46 and 42, at both densities; only the
// cards and mixes shrink.
Sizes sizes(bool minimal) {
    return minimal ? Sizes{.cardWidth = 260, .cardHeight = 104, .mixWidth = 272}
                   : Sizes{.cardWidth = 360, .cardHeight = 220, .mixWidth = 372};
}

// The grid term must stay equal to the width grid() computes without its strip. At full density
// with 2 columns and 2 pairs, the grid needs 18 + 1440 + 52 = 1510 and the bar 744 + 136 = 880, so
// a width of 1000 gives about 0.66. A width of 400 would give 0.26 and is held at 0.35.
double pureFit(const Settings& settings, int columnCount, int pairCount, double width) {
    const Sizes size = sizes(isMinimal(settings));
    const double gridWidth = (columnCount + 1) * gap + (columnCount + 2) * size.cardWidth + 2 * padLeft;
    const double barWidth = size.mixWidth * pairCount + 52 + 84;
    const double natural = std::max(gridWidth, barWidth);
    // The negated comparisons also catch NaN, which `<= 0` would let through.
    if (!(natural > 0) || !(width > 0)) return 1;
    const double f = std::max(width / natural, 0.35);
    return f < 1 ? f : 1;
}

double effectiveZoom(const Settings& settings, int columnCount, int pairCount, double width) {
    if (settings.autoFit) return pureFit(settings, columnCount, pairCount, width);
    return settings.viewLocked ? settings.lockZoom : settings.uiZoom;
}

Settings stepZoom(Settings settings, int direction, int columnCount, int pairCount, double width) {
    // The base is taken before auto-fit is cleared, because effectiveZoom() answers with the
    // fitted zoom only while that flag is on. A fitted 0.66 therefore steps up to 0.8 (7.6 rounds
    // to 8) instead of jumping to the stored zoom.
    const double base = width > 0 ? effectiveZoom(settings, columnCount, pairCount, width)
                                  : (settings.viewLocked ? settings.lockZoom : settings.uiZoom);
    settings.autoFit = false;
    // std::round rounds halves away from zero, which keeps a fitted 0.45 stepping up to 0.6.
    const double z = std::clamp(std::round((base + 0.1 * direction) * 10) / 10, 0.5, 1.5);
    (settings.viewLocked ? settings.lockZoom : settings.uiZoom) = z;
    return settings;
}

Settings toggledLock(Settings settings) {
    if (settings.viewLocked) {
        settings.viewLocked = false;
        return settings;
    }
    // Without this copy, locking would bring back the zoom and density of an earlier lock.
    settings.lockZoom = settings.uiZoom;
    settings.lockDensity = settings.density;
    settings.viewLocked = true;
    return settings;
}

std::string zoomText(double zoom) { return GraphZoom::percentText(zoom); }

double Grid::columnX(int gridColumn) const { return padLeft + gridColumn * (size.cardWidth + gap); }

// `column` counts outputs from 0 while grid column 0 holds the heads, hence the + 1: at full
// density output 0 stands at 26 + 366 = 392. Header and collapsed lines yield nothing.
std::optional<std::pair<double, double>> Grid::cellOrigin(std::size_t line, std::size_t column) const {
    if (line >= lines.size() || column >= columns.size()) return std::nullopt;
    const auto kind = lines[line].item.kind;
    if (kind != RowItem::Kind::plain && kind != RowItem::Kind::member) return std::nullopt;
    return std::pair{columnX(int(column) + 1), lines[line].y};
}

std::optional<std::pair<double, double>> Grid::aggregateOrigin(std::size_t line, std::size_t column) const {
    if (line >= lines.size() || column >= columns.size()) return std::nullopt;
    if (lines[line].item.kind != RowItem::Kind::collapsed) return std::nullopt;
    return std::pair{columnX(int(column) + 1), lines[line].y};
}

std::optional<std::pair<double, double>> Grid::stripCardOrigin(std::size_t index) const {
    if (!stripY || index >= outputGroups.size()) return std::nullopt;
    return std::pair{padLeft + double(index) * (size.cardWidth + stripCardGap), *stripY + labelHeight + 8};
}

std::optional<GroupMarks> groupMarks(const Grid& grid, std::size_t line) {
    constexpr double overhang = 8, radius = 14, barAbove = 4;
    constexpr double stripeWidth = 3, stripeInset = 8, stripeRadius = 3;
    if (line >= grid.lines.size()) return std::nullopt;
    const Grid::Line& at = grid.lines[line];
    const double width = grid.size.cardWidth + 2 * overhang;
    if (at.item.kind == RowItem::Kind::header) {
        // With the 46-high header line and the 42-high bar, the block starts at 2 - 4 = -2 and
        // ends at 46 + 3 = 49, halfway into the gap.
        const double top = (at.height - groupBarHeight) / 2 - barAbove;
        const double bottom = at.height + gap / 2;
        return GroupMarks{.block = {.x = -overhang, .y = top, .width = width, .height = bottom - top,
                                    .topLeft = radius, .topRight = radius},
                          .stripe = std::nullopt};
    }
    if (at.item.kind != RowItem::Kind::member) return std::nullopt;
    // The last member's piece closes the block on the next line's edge.
    const double bottom = at.height + (at.item.last ? gap : gap / 2);
    // Only the last member rounds its lower corners; the others stay square so that the pieces
    // join.
    const double corner = at.item.last ? radius : 0;
    return GroupMarks{.block = {.x = -overhang, .y = -gap / 2, .width = width, .height = bottom + gap / 2,
                                .bottomRight = corner, .bottomLeft = corner},
                      .stripe = MarkRect{.x = 0, .y = stripeInset, .width = stripeWidth,
                                         .height = at.height - 2 * stripeInset, .topLeft = stripeRadius,
                                         .bottomLeft = stripeRadius}};
}

// Each line's band includes the gap below it, so a `y` between two lines belongs to the upper one.
// If unfolding moves a line from 336 to 566, its pieces get fromDY -230 and start 230 higher.
FoldMotion foldMotion(const Grid& before, const Grid& after, double y) {
    if (after.lines.empty() || y < after.lines.front().y) return {};
    for (const auto& line : after.lines) {
        if (y >= line.y + line.height + gap) continue;
        // A group's bar is one line whether the group is folded or not.
        const ElementRef key = line.item.key();
        for (const auto& old : before.lines)
            if (old.item.key() == key) return {.fromDY = old.y - line.y, .fadesIn = false};
        return {.fromDY = 0, .fadesIn = true};
    }
    return {.fromDY = before.addSourceY - after.addSourceY, .fadesIn = false};
}

Grid grid(const PatchSnapshot& patch, bool minimal) {
    Grid g;
    g.size = sizes(minimal);
    g.columns = columns(patch);
    g.labelY = padTop;
    g.headsY = g.labelY + labelHeight + gap;
    double y = g.headsY + g.size.cardHeight + gap;
    for (auto& item : rowItems(patch)) {
        // The height is read here because the item is moved into the line just below.
        const double h = item.kind == RowItem::Kind::header      ? g.size.headerHeight
                         : item.kind == RowItem::Kind::collapsed ? g.size.collapsedHeight
                                                                 : g.size.cardHeight;
        g.lines.push_back({std::move(item), y, h});
        y += h + gap;
    }
    g.addSourceY = y;
    y += g.size.cardHeight;
    for (const auto& group : patch.linkGroups)
        if (group.kind == LinkGroup::Kind::sink) g.outputGroups.push_back(group);
    // The label height and the 8 below it must match stripCardOrigin(), or the cards would not fit
    // the height reserved here.
    if (!g.outputGroups.empty()) {
        g.stripY = y + gap;
        y = *g.stripY + labelHeight + 8 + stripCardHeight;
    }
    g.height = y + padBottom;
    g.width = g.columnX(int(g.columns.size()) + 2) - gap + padLeft;
    // Many output groups can be wider than the columns: at full density one column needs 1144,
    // while three strip cards need 52 + 1116 - 12 = 1156.
    if (!g.outputGroups.empty())
        g.width = std::max(g.width, 2 * padLeft + double(g.outputGroups.size()) * (g.size.cardWidth + stripCardGap) - stripCardGap);
    return g;
}

}  // namespace fw::Matrix
