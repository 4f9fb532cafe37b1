// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Graph/Cables/OverviewBus.hpp"

#include <algorithm>

#include "Foundation/Localization.hpp"
#include "Foundation/TextCompare.hpp"

namespace fw {

// Groups cables by target port and turns each drawable group into a comb-shaped bus with a badge.
// `buses` drives the work: it takes the groups from `bundles`, looks up the port positions, and
// passes the same sources and target to `path` and `badgePosition`. Both of these get the height
// of the shared line from `busLine`, which keeps the badge level with the bus. The badge's texts
// are derived from its fields on request.
std::optional<std::string> FlowBusBadge::countText() const {
    if (routeCount < 2) return std::nullopt;
    return std::to_string(routeCount) + "×";
}

std::string FlowBusBadge::titleText() const { return uppercased(title); }

std::string FlowBusBadge::channelText() const { return split ? localized("SPLIT") : localized("L/R"); }

namespace OverviewBusLayout {
namespace {

double busLine(std::span<const GraphPoint> sources, GraphPoint target) {
    if (sources.empty()) return target.y;
    // Starts from a real source rather than 0 so that negative coordinates work too. With y
    // growing downwards, the largest y is the lowest source: sources at 100 and 140 with a target
    // at 240 put the line at 190.
    double low = sources.front().y;
    for (const auto& s : sources) low = std::max(low, s.y);
    return low + (target.y - low) / 2;
}

}  // namespace

std::vector<CableBundle> bundles(std::span<const Cable> cables) {
    // The map's key order makes the result independent of the order in which targets first appear,
    // while the cables within a target keep their input order.
    std::map<std::string, std::vector<Cable>> byTarget;
    for (const auto& cable : cables) byTarget[cable.to].push_back(cable);
    std::vector<CableBundle> result;
    result.reserve(byTarget.size());
    for (auto& [target, members] : byTarget) result.push_back({target, std::move(members)});
    return result;
}

GraphPath path(std::span<const GraphPoint> sources, GraphPoint target) {
    const double busY = busLine(sources, target);
    GraphPath path;
    for (const auto& s : sources) {
        // Each source opens its own subpath, so no line joins one source to the next. With the
        // line at 190, a source at (10, 100) and a target at x 50 give (10, 100), (10, 190), (50,
        // 190). The final drop into the target is added once, after the loop.
        path.moveTo(s);
        path.lineTo({s.x, busY});
        path.lineTo({target.x, busY});
    }
    path.moveTo({target.x, busY});
    path.lineTo(target);
    return path;
}

GraphPoint badgePosition(std::span<const GraphPoint> sources, GraphPoint target) {
    return {target.x + 72, busLine(sources, target)};
}

std::vector<OverviewBus> buses(std::span<const Cable> cables, const PortPoints& points,
                               const std::map<std::string, std::string, std::less<>>& labels,
                               const std::optional<std::string>& hoveredCable) {
    std::vector<OverviewBus> result;
    for (const auto& bundle : bundles(cables)) {
        const auto target = points.find(bundle.target);
        if (target == points.end()) continue;
        std::vector<GraphPoint> sources;
        // A cable whose source has no point adds no tooth to the comb, but it still counts towards
        // the routes and the active, hot and split flags below.
        for (const auto& cable : bundle.cables)
            if (const auto it = points.find(cable.from); it != points.end()) sources.push_back(it->second);
        if (sources.empty()) continue;

        OverviewBus bus;
        bus.active = std::any_of(bundle.cables.begin(), bundle.cables.end(), [](const Cable& c) { return c.active; });
        // Testing `hoveredCable` first guards the dereference inside the lambda, so without a
        // hovered cable no bus is hot.
        bus.hot = hoveredCable && std::any_of(bundle.cables.begin(), bundle.cables.end(),
                                              [&](const Cable& c) { return c.id() == *hoveredCable; });
        const bool split = std::any_of(bundle.cables.begin(), bundle.cables.end(), [](const Cable& c) { return c.split; });
        bus.path = path(sources, target->second);
        const auto label = labels.find(bundle.target);
        // The badge copies `bus.active` and `bus.hot`, so both must be set before this point. A
        // target without a label gets the localized "Route" as its title.
        bus.badge = {label != labels.end() ? label->second : localized("Route"), static_cast<int>(bundle.cables.size()),
                     split, bus.active, bus.hot};
        bus.badgeCentre = badgePosition(sources, target->second);
        result.push_back(std::move(bus));
    }
    return result;
}

}  // namespace OverviewBusLayout
}  // namespace fw
