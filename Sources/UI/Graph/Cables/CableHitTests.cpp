// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Graph/Cables/CableHitTests.hpp"

#include <algorithm>
#include <cmath>

namespace fw::CableHitTests {
namespace {

// Works out which cable, port or card zone a pointer position belongs to. Each route becomes a row
// of sample points, and the distance is measured to those samples, not to the stretches between
// them. Clicking and snapping share one search and differ in reach, margin and sample limit; a
// drop tries ports first and zones after. Nothing is kept between calls, so a returned cable index
// holds only for the list that was passed in.
struct Nearest {
    std::size_t cable;
    GraphPoint point;
};

std::optional<Nearest> nearestSample(GraphPoint p, std::span<const Cable> cables, const Measures& routes,
                                     double within, double margin, int maxIntervals) {
    // Starting at the limit makes one strict comparison do two jobs: a sample exactly `within`
    // away is a miss, and a later cable at an equal distance can't replace an earlier one.
    double best = within;
    std::optional<Nearest> result;
    for (std::size_t i = 0; i < cables.size(); ++i) {
        if (!cables[i].cuttable) continue;
        const auto route = routes.find(cables[i].id());
        if (route == routes.end() || !route->second.bounds()) continue;
        // Nothing beyond the margin can come nearer than `within`: skip the sampling.
        if (!route->second.bounds()->insetBy(-margin, -margin).contains(p)) continue;
        for (const auto& sample : routeSamples(route->second, maxIntervals)) {
            const double d = distance(sample, p);
            if (d < best) {
                best = d;
                result = Nearest{i, sample};
            }
        }
    }
    return result;
}

}  // namespace

std::vector<GraphPoint> routeSamples(const GraphPathMeasure& route, int maxIntervals) {
    std::vector<GraphPoint> samples;
    const auto box = route.bounds();
    if (!box) return samples;
    const double n = std::ceil(std::max(box->width, box->height) * 0.25);
    // A box 300 wide and 100 high gives 75 intervals, about 4 points apart on a straight route. A
    // longer side of 80 gives 20, raised to 28; 2000 gives 500, which a limit of 320 cuts down.
    // `maxIntervals` must be at least 28, as std::clamp needs ordered bounds.
    const int m = static_cast<int>(std::clamp(n, 28.0, static_cast<double>(maxIntervals)));
    samples.reserve(static_cast<std::size_t>(m) + 1);
    for (int i = 0; i <= m; ++i)
        if (const auto point = route.at(std::max(static_cast<double>(i) / m, 0.002))) samples.push_back(*point);
    return samples;
}

std::optional<std::size_t> nearestCable(GraphPoint p, std::span<const Cable> cables, const Measures& routes) {
    // The margin is the cut band itself: a point outside it is farther than 16 from the whole route.
    const auto nearest = nearestSample(p, cables, routes, pickDistance, pickDistance, 320);
    if (!nearest) return std::nullopt;
    return nearest->cable;
}

std::optional<std::string> nearestPort(GraphPoint p, const PortPoints& points, std::string_view excluding) {
    std::optional<std::string> result;
    double best = portDistance;
    for (const auto& [id, point] : points) {
        if (id == excluding) continue;
        const double d = distance(point, p);
        if (d < best) {
            best = d;
            result = id;
        }
    }
    return result;
}

std::optional<Snap> nearestCableSnap(GraphPoint p, std::span<const Cable> cables, const Measures& routes) {
    const auto nearest = nearestSample(p, cables, routes, snapDistance, snapMargin, 512);
    if (!nearest) return std::nullopt;
    return Snap{nearest->cable, nearest->point};
}

std::optional<std::string> dropTarget(GraphPoint p, const PortPoints& points, const CardZones& zones,
                                      std::string_view excluding) {
    if (auto port = nearestPort(p, points, excluding)) return port;
    // An anchor that doesn't end in ".out" looks for an ".out" zone, whatever its own ending is.
    const std::string_view wanted = excluding.ends_with(".out") ? ".in" : ".out";
    for (const auto& [id, zone] : zones)
        if (id != excluding && std::string_view(id).ends_with(wanted) && zone.contains(p)) return id;
    // Reached only when no zone of the wanted direction contains the point, so two ports of the
    // same direction can be paired here.
    for (const auto& [id, zone] : zones)
        if (id != excluding && zone.contains(p)) return id;
    return std::nullopt;
}

}  // namespace fw::CableHitTests
