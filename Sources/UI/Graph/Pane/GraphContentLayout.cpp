// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Graph/Pane/GraphContentLayout.hpp"

#include <algorithm>

namespace fw {
namespace {

// Turns a viewport size, a card size and a flow direction into coordinates for the graph, and
// lines the sources up in slots. base settles the lengths and gaps; the other geometry methods
// derive from these in terms of along and across the flow, and turn them into x and y in their
// return. SourceLane::items hands out whole slots, groups taking several, in the unit cellOrigin
// accepts.
constexpr double laneFootFull = 175, laneFootMinimal = 120;
/// A lane's band is 20 wider than its cards and starts 10 before them.
constexpr double bandOverhang = 10;

}  // namespace

GraphContentLayout GraphContentLayout::base(bool vertical, GraphCardDensity density, double slotGap, GraphSize viewport) {
    GraphContentLayout l;
    l.vertical = vertical;
    l.density = density;
    l.card = GraphCardMetrics::cardSize(density);
    l.slotGap = slotGap;
    l.interior = {std::max(viewport.width - 2 * inset, 0.0), std::max(viewport.height - 2 * inset, 0.0)};
    const double along = vertical ? l.interior.height : l.interior.width;
    // What the lead-in, three cards and the foot leave over is split among three gutters, but no
    // gutter falls below the slot gap. Vertical at full density with 944 of interior height and
    // cards 150 high: (944 - 30 - 450 - 175) / 3 is about 96.3.
    l.stageGap = std::max(slotGap, (along - l.leadIn() - 3 * l.cardAlong() - l.footAlong()) / 3);
    return l;
}

double GraphContentLayout::footAlong() const {
    return density == GraphCardDensity::minimal ? laneFootMinimal : laneFootFull;
}

GraphSize GraphContentLayout::contentSize() const {
    const double stages = leadIn() + 3 * (cardAlong() + stageGap) + footAlong();
    const double along = std::max(vertical ? interior.height : interior.width, stages) + 2 * inset;
    const double across = (vertical ? interior.width : interior.height) + 2 * inset;
    return vertical ? GraphSize{across, along} : GraphSize{along, across};
}

GraphPoint GraphContentLayout::cellOrigin(int stage, double slot) const {
    const double along = inset + leadIn() + stage * (cardAlong() + stageGap);
    const double across = inset + slot * (cardAcross() + slotGap);
    return vertical ? GraphPoint{across, along} : GraphPoint{along, across};
}

GraphRect GraphContentLayout::laneBand(int pair) const {
    const GraphSize size = contentSize();
    // With cards 200 across and a slot gap of 36, band 1 starts at 28 + 236 - 10 = 254 and is 220
    // wide; band 2 starts at 490, so 16 stay free between them.
    const double start = inset + pair * (cardAcross() + slotGap) - bandOverhang;
    const double width = cardAcross() + 2 * bandOverhang;
    return vertical ? GraphRect{start, 0, width, size.height} : GraphRect{0, start, size.width, width};
}

GraphRect GraphContentLayout::stageRow(int stage) const {
    const GraphPoint origin = cellOrigin(stage, 0);
    const GraphSize size = contentSize();
    const double along = stage == 3 ? footAlong() : cardAlong();
    return vertical ? GraphRect{0, origin.y, size.width, along} : GraphRect{origin.x, 0, along, size.height};
}

namespace SourceLane {

int groupSlotSpan(bool collapsed, int memberCount) { return collapsed ? 1 : 1 + memberCount; }

std::vector<SourceLaneItem> items(const std::vector<PatchEndpoint>& sources, const std::vector<LinkGroup>& groups,
                                  const std::set<UUID>& collapsed) {
    const auto groupOf = [&](const std::string& uid) -> const LinkGroup* {
        for (const auto& g : groups)
            if (g.kind == LinkGroup::Kind::source &&
                std::find(g.memberUIDs.begin(), g.memberUIDs.end(), uid) != g.memberUIDs.end())
                return &g;
        return nullptr;
    };
    std::vector<SourceLaneItem> result;
    std::set<UUID> seen;
    int running = 0;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const LinkGroup* g = groupOf(sources[i].uid);
        if (!g) {
            result.push_back({"source." + sources[i].uid, static_cast<int>(i), std::nullopt, {}, running});
            running += 1;
            continue;
        }
        // The first member to come up gathers the whole group, so later ones are skipped. Sources
        // A, B, C, D with B and D in an expanded group: A at slot 0, the group at 1 over three
        // slots, C at 4. Collapsed, the group covers one slot and C stands at 2.
        if (!seen.insert(g->id).second) continue;
        SourceLaneItem item{"group." + g->id.uuidString(), std::nullopt, *g, {}, running};
        for (std::size_t j = 0; j < sources.size(); ++j)
            if (groupOf(sources[j].uid) == g) item.members.push_back(static_cast<int>(j));
        running += groupSlotSpan(collapsed.contains(g->id), static_cast<int>(item.members.size()));
        result.push_back(std::move(item));
    }
    return result;
}

// Needs the same collapsed set that items was called with, or the last group's span won't match
// its slots.
int slotCount(const std::vector<SourceLaneItem>& items, const std::set<UUID>& collapsed) {
    if (items.empty()) return 0;
    const SourceLaneItem& last = items.back();
    if (!last.group) return last.slot + 1;
    return last.slot + groupSlotSpan(collapsed.contains(last.group->id), static_cast<int>(last.members.size()));
}

}  // namespace SourceLane
}  // namespace fw
