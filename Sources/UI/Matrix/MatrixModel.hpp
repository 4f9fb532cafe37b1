// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "App/PatchModel/ElementRef.hpp"
#include "App/PatchModel/LinkGroup.hpp"
#include "App/PatchModel/PatchEndpoint.hpp"
#include "App/PatchModel/RouteConfig.hpp"
#include "UI/PatchView/PatchSnapshot.hpp"


namespace fw {
class GraphStore;
}

/// The crosspoint matrix of one patch without a screen: its lines (sources and filter-chain buses),
/// its columns (the patch's outputs), the route behind each crosspoint, and the two edits every
/// crosspoint control shares. Everything is derived from the patch as it is now; nothing is cached.
/// Thread: main queue.
namespace fw::Matrix {

/// One line of sound into the matrix: a source, or a filter chain's bus with the sources routed into it.
struct Row {
    enum class Kind { source, chain };
    Kind kind = Kind::source;
    /// The source (kind source).
    PatchEndpoint source;
    /// The chain and its member sources in source order (kind chain).
    PatchSnapshot::Chain chain;
    std::vector<PatchEndpoint> members;

    /// The source or the chain: the line's key, as the inspector and the row menus name it too.
    ElementRef element() const;
    friend bool operator==(const Row&, const Row&) = default;
};

/// One target: a channel pair of the patch's own device (used by the lane mixes), or an output.
struct Column {
    enum class Kind { pair, sink };
    Kind kind = Kind::sink;
    int pair = 0;
    PatchEndpoint sink;

    /// The column's key: the output, or the lane of the pair.
    ElementRef element() const;
    friend bool operator==(const Column&, const Column&) = default;
};

/// One line of the grid: a plain line, a member of an expanded source group, the bar above such a
/// group, or a collapsed group standing for all its members.
struct RowItem {
    enum class Kind { plain, member, header, collapsed };
    Kind kind = Kind::plain;
    /// plain and member: the line.
    std::optional<Row> row;
    /// member, header, collapsed.
    std::optional<LinkGroup> group;
    /// member: the group's last member.
    bool last = false;
    /// collapsed: the members' lines.
    std::vector<Row> members;

    /// The line's key: its row's element, or the group of a header or collapsed line (a group is either).
    ElementRef key() const;
    friend bool operator==(const RowItem&, const RowItem&) = default;
};

/// Every sink but the own device's, in store order.
std::vector<PatchEndpoint> visibleSinks(const PatchSnapshot& patch);
/// The own device's pair count, at least 1 (1 without its sink).
int pairCount(const PatchSnapshot& patch);
/// One sink column per visible sink.
std::vector<Column> columns(const PatchSnapshot& patch);
/// The sources in order, each source routed into an existing chain folded into that chain's bus line,
/// which stands where its first member stands. A chain no source uses has no line.
std::vector<Row> rows(const PatchSnapshot& patch);
/// The grid's lines: a source link group gathered at its first member's place, as a header and its
/// members, or as one collapsed line (as the patch folds it). A bus line never joins a group.
std::vector<RowItem> rowItems(const PatchSnapshot& patch);

/// The first route from the row's origin (not from a lane mix) to the column; for a member of a source group
/// without one, the group's route it is heard through there; none when there is none.
std::optional<RouteConfig> route(const PatchSnapshot& patch, const Row& row, const Column& col);
/// Whether the row is heard through the route (its own, or a group mate's it shares): a route that rests,
/// because a lane carries the row to that output or the row's source is heard through its chain, carries
/// nothing here.
bool heardThrough(const PatchSnapshot& patch, const Row& row, const RouteConfig& route);

/// What a crosspoint's edits ask of the pane's inspector.
struct InspectorLink {
    /// What the inspector shows now.
    std::optional<ElementRef> selected;
    /// Hands a selection to the pane, which toggles it.
    std::function<void(const ElementRef&)> open;
};

/// Cuts the route (with its link-group siblings' copies), closing the inspector first when it shows it.
void disconnect(GraphStore& store, const RouteConfig& route, const InspectorLink& inspector);
/// Cuts the crosspoint's route, or makes it (for the source's whole link group) at gain 1, both channels.
void toggle(GraphStore& store, const PatchSnapshot& patch, const Row& row, const Column& col,
            const InspectorLink& inspector);

}  // namespace fw::Matrix
