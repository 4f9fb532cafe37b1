// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Matrix/MatrixModel.hpp"

#include <algorithm>

#include "App/PatchRuntime/GraphStore.hpp"

namespace fw::Matrix {

// Derives the matrix's lines and columns from a patch snapshot, finds the route behind a
// crosspoint, and edits it. Sources are first folded into chain lines; source groups then gather
// the result into headers with members or into one collapsed line. The crosspoint lookup tries the
// row's own routes before the ways of the patch's plan, and toggling builds on that lookup: a
// route found is cut, otherwise the store is asked for one. Edits go to the store, so the snapshot
// passed in still shows the state before them.
ElementRef Row::element() const {
    return kind == Kind::source ? ElementRef::source(source.uid) : ElementRef::chain(chain.id);
}

ElementRef Column::element() const {
    return kind == Kind::pair ? ElementRef::lane(pair) : ElementRef::output(sink.uid);
}

// The row goes first because a member line holds both a row and a group, and its key has to be its
// own source. A line without a row must have a group.
ElementRef RowItem::key() const {
    if (row) return row->element();
    return ElementRef::group(group->id);
}

std::vector<PatchEndpoint> visibleSinks(const PatchSnapshot& patch) {
    std::vector<PatchEndpoint> sinks;
    for (const PatchEndpoint* sink : patch.visibleSinks()) sinks.push_back(*sink);
    return sinks;
}

int pairCount(const PatchSnapshot& patch) { return patch.ownPairCount(); }

std::vector<Column> columns(const PatchSnapshot& patch) {
    std::vector<Column> cols;
    for (auto& sink : visibleSinks(patch)) cols.push_back(Column{.kind = Column::Kind::sink, .pair = 0, .sink = sink});
    return cols;
}

std::vector<Row> rows(const PatchSnapshot& patch) {
    std::vector<Row> result;
    std::set<UUID> placed;
    for (const auto& source : patch.sources) {
        // A chainID that names no chain in the patch also ends at end(), so such a source keeps a
        // line of its own instead of vanishing.
        const auto chain = source.chainID ? std::find_if(patch.chains.begin(), patch.chains.end(),
                                                         [&](const auto& c) { return c.id == *source.chainID; })
                                          : patch.chains.end();
        if (chain == patch.chains.end()) {
            result.push_back(Row{.kind = Row::Kind::source, .source = source, .chain = {}, .members = {}});
            continue;
        }
        // The first member places the bus and collects the others. With sources A (chain c), B, C
        // (chain c) the lines are c with A and C, then B; C is skipped here.
        if (!placed.insert(chain->id).second) continue;
        Row bus{.kind = Row::Kind::chain, .source = {}, .chain = *chain, .members = {}};
        for (const auto& member : patch.sources)
            if (member.chainID == chain->id) bus.members.push_back(member);
        result.push_back(std::move(bus));
    }
    return result;
}

namespace {

const LinkGroup* sourceGroup(const Row& row, const PatchSnapshot& patch) {
    if (row.kind != Row::Kind::source) return nullptr;
    const LinkGroup* group = patch.groupOf(row.source.uid);
    // A source may sit in a group of another kind, which does not gather lines.
    return group && group->kind == LinkGroup::Kind::source ? group : nullptr;
}

}  // namespace

std::vector<RowItem> rowItems(const PatchSnapshot& patch) {
    const auto all = rows(patch);
    std::vector<RowItem> items;
    std::set<ElementRef> emitted;
    for (const auto& row : all) {
        if (emitted.contains(row.element())) continue;
        const LinkGroup* group = sourceGroup(row, patch);
        if (!group) {
            items.push_back(RowItem{.kind = RowItem::Kind::plain, .row = row, .group = {}, .last = false, .members = {}});
            continue;
        }
        std::vector<Row> members;
        // Mates are gathered wherever they stand, in line order. With A (group g), B, C (group g)
        // and g expanded, the items are the header of g, A, C, then B; C is passed over when its
        // own turn comes, as it is in `emitted`.
        for (const auto& other : all) {
            const LinkGroup* otherGroup = sourceGroup(other, patch);
            if (otherGroup && otherGroup->id == group->id) {
                members.push_back(other);
                emitted.insert(other.element());
            }
        }
        if (patch.collapsedLinkGroups.contains(group->id)) {
            items.push_back(RowItem{.kind = RowItem::Kind::collapsed, .row = {}, .group = *group, .last = false,
                                    .members = std::move(members)});
            continue;
        }
        items.push_back(RowItem{.kind = RowItem::Kind::header, .row = {}, .group = *group, .last = false, .members = {}});
        for (std::size_t i = 0; i < members.size(); ++i)
            items.push_back(RowItem{.kind = RowItem::Kind::member, .row = members[i], .group = *group,
                                    .last = i + 1 == members.size(), .members = {}});
    }
    return items;
}

namespace {

bool fromRow(const Routing::Way& way, const Row& row) {
    return row.kind == Row::Kind::source ? way.source == row.source.uid : way.chain == row.chain.id;
}

}  // namespace

std::optional<RouteConfig> route(const PatchSnapshot& patch, const Row& row, const Column& col) {
    const std::string own = patch.ownUID();
    const auto target = [&](const RouteConfig& r) {
        // An output is matched by its uid alone. The pairs share the own device's uid, so a pair
        // column has to compare the pair as well.
        return col.kind == Column::Kind::sink ? r.toUID == col.sink.uid : r.toUID == own && r.toPair == col.pair;
    };
    for (const auto& r : patch.routes) {
        const bool origin = row.kind == Row::Kind::source ? r.fromSource && *r.fromSource == row.source.uid
                                                          : r.fromChain && *r.fromChain == row.chain.id;
        if (origin && !r.fromPair && target(r)) return r;
    }
    // A group's member is heard where a mate's route goes: the crosspoint shows that cable.
    for (const auto& way : patch.plan.ways)
        if (!way.monitor && fromRow(way, row) && way.route < patch.routes.size() && target(patch.routes[way.route]))
            return patch.routes[way.route];
    return std::nullopt;
}

bool heardThrough(const PatchSnapshot& patch, const Row& row, const RouteConfig& route) {
    // The plan decides, not the route's own origin, which is how a group mate's route can count
    // for this row. The route index is checked against the list before use, and monitor ways are
    // left out.
    return std::any_of(patch.plan.ways.begin(), patch.plan.ways.end(), [&](const Routing::Way& way) {
        return !way.monitor && fromRow(way, row) && way.route < patch.routes.size() &&
               patch.routes[way.route].id == route.id;
    });
}

void disconnect(GraphStore& store, const RouteConfig& route, const InspectorLink& inspector) {
    // The pane toggles: handing it the shown route closes the inspector before the route vanishes.
    if (inspector.selected == ElementRef::route(route.id) && inspector.open) inspector.open(ElementRef::route(route.id));
    store.removeRoute(route.id);
}

void toggle(GraphStore& store, const PatchSnapshot& patch, const Row& row, const Column& col,
            const InspectorLink& inspector) {
    if (const auto existing = route(patch, row, col)) {
        disconnect(store, *existing, inspector);
        return;
    }
    const bool fromSource = row.kind == Row::Kind::source;
    const bool toSink = col.kind == Column::Kind::sink;
    // Exactly one origin is passed, the source or the chain. An output goes with pair 0, a pair
    // column with the own device's uid and its pair, the same form in which route() compares
    // targets.
    store.ensureRoute(fromSource ? std::optional(row.source.uid) : std::nullopt,
                      fromSource ? std::nullopt : std::optional(row.chain.id), std::nullopt,
                      toSink ? col.sink.uid : patch.ownUID(), toSink ? 0 : col.pair);
}

}  // namespace fw::Matrix
