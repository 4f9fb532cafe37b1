// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "UI/PatchView/Cable.hpp"
#include "UI/SceneKit/Cards/PortPrefs.hpp"
#include "UI/SceneKit/GraphPath.hpp"

namespace fw {

/// Every cable into one target port, in the layer's cable order.
struct CableBundle {
    std::string target;
    std::vector<Cable> cables;
};

/// The small badge on a bus that names its target and counts its routes.
struct FlowBusBadge {
    std::string title;
    int routeCount = 0;
    bool split = false;
    bool active = false;
    bool hot = false;

    /// "3×" from two routes on; nothing for one.
    std::optional<std::string> countText() const;
    /// The title in upper case.
    std::string titleText() const;
    /// "SPLIT" when a cable of the bus is split, else "L/R".
    std::string channelText() const;
};

/// One bus of the overview: a comb collecting every cable into one target on a line halfway between
/// the lowest source and the target.
struct OverviewBus {
    GraphPath path;
    bool active = false;
    bool hot = false;
    FlowBusBadge badge;
    GraphPoint badgeCentre;
};

/// The overview that shows one bus per target port instead of one routed cable per route.
namespace OverviewBusLayout {

/// The cables grouped by target, ordered by target id.
std::vector<CableBundle> bundles(std::span<const Cable> cables);
/// Each source drops to the bus line and runs along it to the target's x; the bus descends into the
/// target.
GraphPath path(std::span<const GraphPoint> sources, GraphPoint target);
/// 72 points right of the target on the bus line.
GraphPoint badgePosition(std::span<const GraphPoint> sources, GraphPoint target);
/// One bus per bundle whose target and at least one source have points; `labels` titles the targets.
std::vector<OverviewBus> buses(std::span<const Cable> cables, const PortPoints& points,
                               const std::map<std::string, std::string, std::less<>>& labels,
                               const std::optional<std::string>& hoveredCable);

}  // namespace OverviewBusLayout
}  // namespace fw
