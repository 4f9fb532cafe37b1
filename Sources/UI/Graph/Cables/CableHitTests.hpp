// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "UI/Graph/GraphPathMeasure.hpp"
#include "UI/PatchView/Cable.hpp"
#include "UI/SceneKit/Cards/PortPrefs.hpp"

namespace fw {

/// What lies under the pointer in the cable layer. Only cuttable cables with a route count; across
/// cables the strictly nearest sample wins, and at equal distance the earlier cable in the list.
namespace CableHitTests {

/// Half the cut band: a click this near to a cuttable cable's route can cut it.
inline constexpr double pickDistance = 16;
inline constexpr double snapDistance = 40;
inline constexpr double snapMargin = 44;
inline constexpr double portDistance = 40;

using Measures = std::unordered_map<std::string, GraphPathMeasure>;

/// Points along a route: m + 1 samples at fractions max(i / m, 0.002), where m is a quarter of the
/// route box's longer side, rounded up and kept within 28…`maxIntervals`.
std::vector<GraphPoint> routeSamples(const GraphPathMeasure& route, int maxIntervals);

/// The index of the cuttable cable whose route passes nearest to `p`, if nearer than 16 points.
std::optional<std::size_t> nearestCable(GraphPoint p, std::span<const Cable> cables, const Measures& routes);

/// The nearest port point other than `excluding`, if nearer than 40 points.
std::optional<std::string> nearestPort(GraphPoint p, const PortPoints& points, std::string_view excluding);

struct Snap {
    std::size_t cable;
    GraphPoint point;
};
/// The point on a cuttable cable's route nearest to `p`, if nearer than 40 points.
std::optional<Snap> nearestCableSnap(GraphPoint p, std::span<const Cable> cables, const Measures& routes);

/// Where a drag released at `p` lands: a port within 40 points; else a zone containing `p` whose
/// direction suits the anchor (".in" for an ".out" anchor, ".out" otherwise); else any zone
/// containing it. The anchor's own id never counts.
std::optional<std::string> dropTarget(GraphPoint p, const PortPoints& points, const CardZones& zones,
                                      std::string_view excluding);

}  // namespace CableHitTests
}  // namespace fw
