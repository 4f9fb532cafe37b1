// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "App/PatchModel/LinkGroup.hpp"
#include "App/PatchModel/PatchEndpoint.hpp"
#include "UI/SceneKit/Cards/GraphCardMetrics.hpp"
#include "UI/SceneKit/GraphGeometry.hpp"

namespace fw {

/// Where the flow graph's stages stand: sources, chains, outputs and the lanes' feet one after another
/// along the flow (down or right), each a row of slots across it, with gutters for the cables between
/// them; 28 points around everything and a lead-in before the first stage. With room to spare along
/// the flow the three gutters share it, so the stages fill the viewport.
struct GraphContentLayout {
    static constexpr double inset = 28;

    bool vertical = true;
    GraphCardDensity density = GraphCardDensity::full;
    GraphSize card;
    /// The gap between two slots (36…128) and between two stages (at least the slot gap).
    double slotGap = 36;
    double stageGap = 36;
    /// The stages' space without the inset: its length across the flow is widened to what the grid needs.
    GraphSize interior;

    /// `crossNeeded` widens a length across the flow to what the card grid needs.
    template <typename Widen>
    static GraphContentLayout make(bool vertical, GraphCardDensity density, double slotGap, GraphSize viewport,
                                   Widen crossNeeded) {
        GraphContentLayout l = base(vertical, density, slotGap, viewport);
        double& cross = vertical ? l.interior.width : l.interior.height;
        cross = crossNeeded(cross);
        return l;
    }
    static GraphContentLayout base(bool vertical, GraphCardDensity density, double slotGap, GraphSize viewport);

    double leadIn() const { return vertical ? 30 : 150; }
    /// A card's length along the flow and across it.
    double cardAlong() const { return vertical ? card.height : card.width; }
    double cardAcross() const { return vertical ? card.width : card.height; }
    double footAlong() const;
    /// The whole content, inset included.
    GraphSize contentSize() const;
    /// The top-left corner of a slot of a stage.
    GraphPoint cellOrigin(int stage, double slot) const;
    /// The band of a lane, through all stages.
    GraphRect laneBand(int pair) const;
    /// A stage's row across the whole content.
    GraphRect stageRow(int stage) const;
};

/// One item of the sources row: a single source, or a source link group with its members (indices
/// into the patch's sources), at its first slot.
struct SourceLaneItem {
    std::string id;
    std::optional<int> single;
    std::optional<LinkGroup> group;
    std::vector<int> members;
    int slot = 0;
    friend bool operator==(const SourceLaneItem&, const SourceLaneItem&) = default;
};

namespace SourceLane {

/// How many slots a group covers: one for its card, one for each member shown; whole slots, so that
/// the cards after it stand over the columns of the other stages as well.
int groupSlotSpan(bool collapsed, int memberCount);
/// The row in source order: a source group where its first member stands, holding all its members.
std::vector<SourceLaneItem> items(const std::vector<PatchEndpoint>& sources, const std::vector<LinkGroup>& groups,
                                  const std::set<UUID>& collapsed);
/// The slot after the last item (where the add card goes).
int slotCount(const std::vector<SourceLaneItem>& items, const std::set<UUID>& collapsed);

}  // namespace SourceLane
}  // namespace fw
