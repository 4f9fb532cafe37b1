// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <optional>
#include <string_view>

#include "UI/SceneKit/GraphGeometry.hpp"

namespace fw {

/// How much every card of the graph shows: `full` cards with header, status tile and buttons, or
/// `minimal` one-row cards. The user's choice is the setting "graphCardDensity".
enum class GraphCardDensity { full, minimal };

/// Where the card shell puts its meter in the full density: below the card, or as a column at its side.
enum class GraphCardMeterPlacement { bottom, trailing };

std::string_view toRaw(GraphCardDensity density);
/// "full" or "minimal", exactly; anything else is none.
std::optional<GraphCardDensity> densityFromRaw(std::string_view raw);

namespace GraphCardMetrics {

inline constexpr std::string_view densityKey = "graphCardDensity";

/// The user's density, read anew on every call: `minimal` only for the exact text "minimal", else `full`.
/// Thread: main queue.
GraphCardDensity density();

/// The size of every card and of the slot a card takes: 360 × 220 full, 260 × 104 minimal.
GraphSize cardSize(GraphCardDensity density);

}  // namespace GraphCardMetrics
}  // namespace fw
