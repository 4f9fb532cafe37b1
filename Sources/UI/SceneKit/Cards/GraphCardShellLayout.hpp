// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <optional>

#include "UI/SceneKit/Cards/GraphCardMetrics.hpp"
#include "UI/SceneKit/GraphGeometry.hpp"

namespace fw {

/// Where every part of a card's shell goes, in the card's own coordinates (top-left origin): the full
/// card with its header, body, button row and status tile beside or above its meter, or the one-row
/// minimal card beside its meter. Plain arithmetic from the card's size and what its slots measure, so
/// painting, hit areas and tests share one answer.
namespace GraphCardShellLayout {

inline constexpr double footerColumnWidth = 38;
inline constexpr double fullIconSide = 64;
inline constexpr double minimalIconSide = 40;
inline constexpr double closeButtonSide = 26;
inline constexpr double powerSideFull = 38;
inline constexpr double powerSideMinimal = 30;
inline constexpr double settingsSide = 38;
inline constexpr double minimalHoverHeight = 104;
inline constexpr double titleBlockSpacing = 3;
inline constexpr double pillRowSpacing = 5;

enum class Arrangement {
    /// Minimal row | divider | meter column (whatever the meter placement).
    minimalRow,
    /// Full card | divider | meter column.
    trailingColumn,
    /// Full card over divider over meter strip.
    bottomStrip,
};

struct Input {
    GraphSize size;
    GraphCardDensity density = GraphCardDensity::full;
    GraphCardMeterPlacement meterPlacement = GraphCardMeterPlacement::trailing;
    /// Height of the header and of the hover band of the full card.
    double headerHeight = 118;
    bool hasPower = false;
    bool hasSettings = false;
    bool hasRemove = false;
    bool hasGrip = false;
    /// Natural sizes of the slots and texts the shell places.
    GraphSize module;
    GraphSize accessory;
    GraphSize statusAccessory;
    GraphSize pill;
    double titleHeight = 0;
    double subtitleHeight = 0;
    /// The meter strip's own height (bottom strip only).
    double footerHeight = 0;
    GraphSize minimalValue;
};

struct Layout {
    Arrangement arrangement = Arrangement::trailingColumn;
    /// The full card or the minimal row.
    GraphRect body;
    GraphRect divider;
    GraphRect footer;
    /// The ducking bar along the footer's top.
    GraphRect duckBar;
    /// Where hovering counts as hovering the header (the whole card when minimal).
    GraphRect hoverBand;
    std::optional<GraphRect> grip;
    GraphRect icon;
    GraphRect title;
    // Full card only (empty rectangles in the minimal row).
    GraphRect subtitle;
    GraphRect pill;
    GraphRect statusAccessory;
    GraphRect accessory;
    GraphRect content;
    GraphRect module;
    std::optional<GraphRect> close;
    std::optional<GraphRect> settings;
    // Both.
    std::optional<GraphRect> power;
    // Minimal row only.
    GraphRect minimalValue;
    friend bool operator==(const Layout&, const Layout&) = default;
};

Arrangement arrangement(GraphCardDensity density, GraphCardMeterPlacement placement);
Layout compute(const Input& input);

}  // namespace GraphCardShellLayout
}  // namespace fw
