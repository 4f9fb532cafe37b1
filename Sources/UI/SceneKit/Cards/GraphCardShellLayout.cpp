// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SceneKit/Cards/GraphCardShellLayout.hpp"

#include <algorithm>

namespace fw::GraphCardShellLayout {
namespace {

constexpr double headerPadding = 14;
constexpr double headerTop = 9;
constexpr double headerSpacing = 12;
constexpr double buttonRowLeading = 8;
constexpr double buttonRowTrailing = 14;
constexpr double buttonRowBottom = 8;
constexpr double buttonSpacing = 6;
constexpr double closeInset = 6;
constexpr double closeGap = 4;
constexpr double gripTop = 30;
constexpr double gripInsetFull = 34;
constexpr double gripHeightFull = 16;
constexpr double gripHeightMinimal = 12;
constexpr double minimalPadding = 12;
constexpr double minimalSpacing = 10;
constexpr double minimalSpacerMinimum = 8;

void placeFullCard(const Input& in, Layout& out) {
    const GraphRect& body = out.body;
    // Header: icon, title block and accessory column side by side, aligned at their bottoms; the stack
    // sits at the top of the header.
    const double titleBlockHeight = in.titleHeight + titleBlockSpacing + in.subtitleHeight +
                                    titleBlockSpacing + std::max(in.pill.height, in.statusAccessory.height);
    const double stackHeight = std::max({fullIconSide, titleBlockHeight, in.accessory.height});
    const double stackBottom = body.y + headerTop + stackHeight;
    out.icon = {body.x + headerPadding, stackBottom - fullIconSide, fullIconSide, fullIconSide};
    out.accessory = {body.maxX() - headerPadding - in.accessory.width, stackBottom - in.accessory.height,
                     in.accessory.width, in.accessory.height};
    const double titleX = out.icon.maxX() + headerSpacing;
    const double titleWidth = std::max(0.0, out.accessory.x - headerSpacing - titleX);
    double y = stackBottom - titleBlockHeight;
    out.title = {titleX, y, titleWidth, in.titleHeight};
    y += in.titleHeight + titleBlockSpacing;
    out.subtitle = {titleX, y, titleWidth, in.subtitleHeight};
    y += in.subtitleHeight + titleBlockSpacing;
    const double rowHeight = std::max(in.pill.height, in.statusAccessory.height);
    out.pill = {titleX, y + (rowHeight - in.pill.height) / 2, in.pill.width, in.pill.height};
    out.statusAccessory = {out.pill.maxX() + pillRowSpacing, y + (rowHeight - in.statusAccessory.height) / 2,
                           in.statusAccessory.width, in.statusAccessory.height};

    // The button row along the bottom: power and settings at the leading end, the status tile at the
    // trailing end.
    const double rowBottom = body.maxY() - buttonRowBottom;
    out.module = {body.maxX() - buttonRowTrailing - in.module.width, rowBottom - in.module.height,
                  in.module.width, in.module.height};

    // The body keeps the status tile's column free, as wide as the tile is.
    const double headerBottom = body.y + in.headerHeight;
    out.content = {body.x, headerBottom, std::clamp(out.module.x - body.x, 0.0, body.width),
                   std::max(0.0, body.maxY() - headerBottom)};

    double x = body.x + buttonRowLeading;
    if (in.hasPower) {
        out.power = GraphRect{x, rowBottom - powerSideFull, powerSideFull, powerSideFull};
        x += powerSideFull + buttonSpacing;
    }
    if (in.hasSettings) out.settings = GraphRect{x, rowBottom - settingsSide, settingsSide, settingsSide};

    if (in.hasRemove) {
        out.close = GraphRect{body.maxX() - closeInset - closeButtonSide, body.y + closeInset,
                              closeButtonSide, closeButtonSide};
        // The close cross shows while the header is hovered: the title ends before it, never under it.
        if (out.close->y < out.title.maxY() && out.title.y < out.close->maxY())
            out.title.width = std::clamp(out.close->x - closeGap - titleX, 0.0, out.title.width);
    }
    if (in.hasGrip) {
        // The grip's dots lie in the header below its texts, so that they never cover a long title; the
        // band keeps its height where the header has the room, and stays inside the header.
        const double top = std::max(body.y + gripTop, stackBottom);
        out.grip = GraphRect{body.x + gripInsetFull, top, std::max(0.0, body.width - 2 * gripInsetFull),
                             std::clamp(headerBottom - top, 0.0, gripHeightFull)};
    }
}

void placeMinimalRow(const Input& in, Layout& out) {
    const GraphRect& row = out.body;
    const double midY = row.midY();
    double trailing = row.maxX() - minimalPadding;
    if (in.hasPower) {
        out.power = GraphRect{trailing - powerSideMinimal, midY - powerSideMinimal / 2, powerSideMinimal,
                              powerSideMinimal};
        trailing = out.power->x - minimalSpacing;
    }
    // The value keeps its width; the title gives way first.
    out.minimalValue = {trailing - in.minimalValue.width, midY - in.minimalValue.height / 2,
                        in.minimalValue.width, in.minimalValue.height};
    out.icon = {row.x + minimalPadding, midY - minimalIconSide / 2, minimalIconSide, minimalIconSide};
    const double titleX = out.icon.maxX() + minimalSpacing;
    const double titleEnd = out.minimalValue.x - minimalSpacing - minimalSpacerMinimum - minimalSpacing;
    out.title = {titleX, midY - in.titleHeight / 2, std::max(0.0, titleEnd - titleX), in.titleHeight};
    if (in.hasGrip) out.grip = GraphRect{row.x, row.y + gripTop, row.width, gripHeightMinimal};
}

}  // namespace

Arrangement arrangement(GraphCardDensity density, GraphCardMeterPlacement placement) {
    if (density == GraphCardDensity::minimal) return Arrangement::minimalRow;
    return placement == GraphCardMeterPlacement::trailing ? Arrangement::trailingColumn
                                                          : Arrangement::bottomStrip;
}

Layout compute(const Input& in) {
    Layout out;
    out.arrangement = arrangement(in.density, in.meterPlacement);
    const double width = in.size.width, height = in.size.height;
    if (out.arrangement == Arrangement::bottomStrip) {
        const double bodyHeight = std::max(0.0, height - 1 - in.footerHeight);
        out.body = {0, 0, width, bodyHeight};
        out.divider = {0, bodyHeight, width, 1};
        out.footer = {0, bodyHeight + 1, width, in.footerHeight};
    } else {
        const double bodyWidth = std::max(0.0, width - 1 - footerColumnWidth);
        out.body = {0, 0, bodyWidth, height};
        out.divider = {bodyWidth, 0, 1, height};
        out.footer = {bodyWidth + 1, 0, footerColumnWidth, height};
    }
    out.duckBar = {out.footer.x + 6, out.footer.y + 2, std::max(0.0, out.footer.width - 12), 3};
    const bool minimal = out.arrangement == Arrangement::minimalRow;
    out.hoverBand = {0, 0, width, std::min(height, minimal ? minimalHoverHeight : in.headerHeight)};
    if (minimal)
        placeMinimalRow(in, out);
    else
        placeFullCard(in, out);
    return out;
}

}  // namespace fw::GraphCardShellLayout
