// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Graph/Pane/GraphCardGrid.hpp"

#include <algorithm>
#include <cmath>
#include <set>


namespace fw {
namespace {

/// Room for this many slots past the last card, for new cards.
constexpr int spareSlots = 8;
/// The content's inset and the lead-in before the first stage (vertical, horizontal).
constexpr double inset = 28, leadInVertical = 30, leadInHorizontal = 150;
/// The lanes' feet below (or beside) the last stage: full and minimal cards.
constexpr double laneFootFull = 175, laneFootMinimal = 120;

}  // namespace

// The stored gap is held to 24…128 and then raised to at least 36: 20 gives 36, 50 stays 50, 200
// gives 128.
double GraphCardGrid::usedGap(double storedGap) { return std::max(std::clamp(storedGap, 24.0, 128.0), 36.0); }

double GraphCardGrid::cardExtent() const {
    const GraphSize size = GraphCardMetrics::cardSize(density_);
    // Slots run across the flow, so vertical flow counts a card's width and horizontal flow its
    // height.
    return vertical_ ? size.width : size.height;
}

int GraphCardGrid::gridColumn(const std::string& key, int defaultColumn) const {
    const auto found = columns_.find(key);
    return std::max(found != columns_.end() ? found->second : defaultColumn, 0);
}

std::map<std::string, int> GraphCardGrid::gridPositions(const std::vector<std::string>& keys) const {
    return CardGrid::positions(keys, columns_);
}

// Columns are settled for each list on its own, so a source and a chain may share a column but two
// sources may not.
GraphCardGrid::Cells GraphCardGrid::allGridCells(const PatchSnapshot& patch) const {
    Cells cells;
    const auto add = [&](const std::vector<std::string>& keys) {
        const auto positions = CardGrid::positions(keys, columns_);
        for (const auto& key : keys) cells.push_back({key, {CardGrid::stageOf(key), positions.at(key)}});
    };
    std::vector<std::string> sources, chains, outputs;
    for (const auto& source : patch.sources) sources.push_back(sourceKey(source.uid));
    for (const auto& chain : patch.chains) chains.push_back(chainKey(chain.id));
    for (const PatchEndpoint* sink : patch.visibleSinks()) outputs.push_back(outputKey(sink->uid));
    add(sources);
    add(chains);
    add(outputs);
    // A lane's card always stands at its own number.
    for (int pair = 0; pair < patch.ownPairCount(); ++pair) cells.push_back({channelKey(pair), {3, pair}});
    return cells;
}

int GraphCardGrid::visibleGridSlotCount(double length) const {
    // n cards need only n - 1 gaps, so one gap is added before dividing. With cards of 100 and a
    // gap of 36, a length of 372 gives 408 / 136 = 3 slots.
    return std::max(static_cast<int>(std::floor((length + gap_) / (cardExtent() + gap_))), 1);
}

std::vector<int> GraphCardGrid::freeGridSlots(const std::map<std::string, int>& positions, double length) const {
    std::set<int> occupied;
    for (const auto& [key, column] : positions) occupied.insert(column);
    // An empty stage counts as -1, which makes the count below at least eight, from column 0 to 7.
    const int highest = occupied.empty() ? -1 : *occupied.rbegin();
    // With the last card in column 4 this is at least 13 columns, 0 to 12: eight past the card.
    const int count = std::max(visibleGridSlotCount(length), highest + spareSlots + 1);
    std::vector<int> free;
    for (int column = 0; column < count; ++column)
        if (!occupied.contains(column)) free.push_back(column);
    return free;
}

double GraphCardGrid::expandedCrossAxisLength(const PatchSnapshot& patch, double length) const {
    int highest = -1;
    for (const auto& [key, cell] : allGridCells(patch)) highest = std::max(highest, cell.slot);
    // The same count as in freeGridSlots, but from the highest slot of all stages, so for the same
    // length the free slots of each stage fit in.
    const int count = std::max(visibleGridSlotCount(length), highest + spareSlots + 1);
    const double needed = cardExtent() * count + gap_ * std::max(count - 1, 0);
    return std::max(length, needed);
}

double GraphCardGrid::usedCrossAxisLength(const PatchSnapshot& patch) const {
    int highest = -1;
    for (const auto& [key, cell] : allGridCells(patch)) highest = std::max(highest, cell.slot);
    // One for the slots starting at 0 and one spare: a highest slot of 2 gives 4 slots and 3 gaps.
    // Without cards it is 1 slot and no gap.
    const int count = highest + 2;
    return cardExtent() * count + gap_ * (count - 1);
}

double GraphCardGrid::gutterThickness(double viewportFlowLength) const {
    const GraphSize size = GraphCardMetrics::cardSize(density_);
    const double stageExtent = vertical_ ? size.height : size.width;
    const double leadIn = vertical_ ? leadInVertical : leadInHorizontal;
    const double foot = density_ == GraphCardDensity::minimal ? laneFootMinimal : laneFootFull;
    const double flow = std::max(viewportFlowLength - 2 * inset, 0.0);
    // Three stages take their full extent and the lanes only their foot; what is left is split
    // over three gutters. For full cards in vertical flow with a stage extent of 150, a viewport
    // of 1000 leaves 944 - 30 - 450 - 175 = 289, about 96 each. On a short viewport this can turn
    // negative, and the slot gap is used.
    return std::max(gap_, (flow - leadIn - 3 * stageExtent - foot) / 3);
}

GraphPoint GraphCardGrid::cellOrigin(int stage, int slot, double gutter) const {
    const GraphSize size = GraphCardMetrics::cardSize(density_);
    const double stageExtent = vertical_ ? size.height : size.width;
    const double along = slot * (cardExtent() + gap_) + inset;
    // With cards of 100 along the slots and 150 along the flow, a gap of 36 and a gutter of 96,
    // stage 1, slot 2 in vertical flow lies at x = 2 * 136 + 28 = 300 and y = 246 + 30 + 28 = 304.
    const double across = stage * (gutter + stageExtent) + (vertical_ ? leadInVertical : leadInHorizontal) + inset;
    return vertical_ ? GraphPoint{along, across} : GraphPoint{across, along};
}

}  // namespace fw
