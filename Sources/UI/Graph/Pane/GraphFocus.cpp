// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Graph/Pane/GraphFocus.hpp"

#include "UI/Graph/Pane/GraphCableList.hpp"
#include "UI/Graph/Pane/GraphPort.hpp"

namespace fw::GraphFocus {
namespace {

/// Ports and route: two routes between the same ports are two paths.
std::string pathKey(const Cable& cable) {
    // Cables without a route all get the same suffix, so two of them with equal ids count as one
    // path.
    return cable.id() + "#" + (cable.routeID ? cable.routeID->uuidString() : std::string("structure"));
}

}  // namespace

// Tries the port as a source, a chain, a lane pair and an output in turn, and the first match
// wins. Sources, chains and outputs are returned by uid or id, not by index, so focusNode() can
// find them again after the patch is reordered.
std::optional<GraphFocusSelection> focusSelection(const GraphPatch& patch, std::string_view port) {
    if (const auto i = GraphCableList::sourceIndex(patch, port))
        return GraphFocusSelection::source(patch.sources[static_cast<std::size_t>(*i)].uid);
    if (const auto i = GraphCableList::chainIndex(patch, port))
        return GraphFocusSelection::chain(patch.chains[static_cast<std::size_t>(*i)].id);
    if (const auto p = GraphCableList::pairIndex(port)) return GraphFocusSelection::channel(*p);
    // This index counts visible sinks only, so it must be looked up in visibleSinks().
    if (const auto j = GraphCableList::outputIndex(patch, port))
        return GraphFocusSelection::output(patch.visibleSinks()[static_cast<std::size_t>(*j)]->uid);
    return std::nullopt;
}

// Resolves the selection against the patch as it is now: an item that has gone gives nullopt. A
// channel is not looked up, so its pair number always yields a node.
std::optional<std::string> focusNode(const GraphPatch& patch, const GraphFocusSelection& selection) {
    switch (selection.kind) {
        case GraphFocusSelection::Kind::source:
            if (const auto i = patch.sourceIndex(selection.uid)) return GraphPort::sourceOut(*i).node();
            return std::nullopt;
        case GraphFocusSelection::Kind::chain:
            if (const auto i = patch.chainIndex(selection.id)) return GraphPort::chainIn(*i).node();
            return std::nullopt;
        case GraphFocusSelection::Kind::channel: return GraphPort::laneIn(selection.pair).node();
        case GraphFocusSelection::Kind::output:
            if (const auto j = patch.visibleSinkIndex(selection.uid)) return GraphPort::outputIn(*j).node();
            return std::nullopt;
    }
    return std::nullopt;
}

// Repeats passes over the list until one reaches no new node, so the cables may come in any order.
// Downstream from A with [B→C, A→B]: the first pass takes A→B, the second B→C, the third adds
// nothing and ends. Loops end too, because a node is new only once.
std::vector<Cable> traversedCables(const std::vector<Cable>& cables, const std::string& node, Direction direction) {
    std::set<std::string> visited{node};
    std::set<std::string> collected;
    std::vector<Cable> result;
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& cable : cables) {
            const std::string from = GraphPort::nodeOf(cable.from), to = GraphPort::nodeOf(cable.to);
            const std::string& near = direction == Direction::downstream ? from : to;
            const std::string& far = direction == Direction::downstream ? to : from;
            if (!visited.contains(near)) continue;
            if (collected.insert(pathKey(cable)).second) result.push_back(cable);
            // The insert has to run for every cable reached; a short-circuiting || would skip it
            // once grew is true.
            grew |= visited.insert(far).second;
        }
    }
    return result;
}

// Keeps the first occurrence of each path, in list order.
std::vector<Cable> mergedCables(std::initializer_list<std::vector<Cable>> lists) {
    std::set<std::string> seen;
    std::vector<Cable> merged;
    for (const auto& list : lists)
        for (const auto& cable : list)
            if (seen.insert(pathKey(cable)).second) merged.push_back(cable);
    return merged;
}

// The two walks stay separate so that neither turns around: for chain C with A→C, A→E and C→D, the
// result is A→C and C→D, without A→E.
std::vector<Cable> focusedCables(const GraphPatch& patch, const std::vector<Cable>& cables,
                                 const GraphFocusSelection& selection) {
    const auto node = focusNode(patch, selection);
    if (!node) return {};
    switch (selection.kind) {
        case GraphFocusSelection::Kind::source: return traversedCables(cables, *node, Direction::downstream);
        case GraphFocusSelection::Kind::output: return traversedCables(cables, *node, Direction::upstream);
        case GraphFocusSelection::Kind::chain:
        case GraphFocusSelection::Kind::channel:
            return mergedCables({traversedCables(cables, *node, Direction::upstream),
                                 traversedCables(cables, *node, Direction::downstream)});
    }
    return {};
}

Highlight Highlight::of(const GraphPatch& patch, const std::vector<Cable>& cables,
                        const std::optional<GraphFocusSelection>& focus, bool matrixView) {
    Highlight highlight;
    if (!focus || matrixView) return highlight;
    // An empty set here means a focus without cables, as distinct from the unset value returned
    // above.
    highlight.cableIDs.emplace();
    for (const auto& cable : focusedCables(patch, cables, *focus)) {
        highlight.cableIDs->insert(cable.id());
        highlight.nodes.insert(GraphPort::nodeOf(cable.from));
        highlight.nodes.insert(GraphPort::nodeOf(cable.to));
    }
    // The hovered card stays lit even with no cable.
    if (const auto node = focusNode(patch, *focus)) highlight.nodes.insert(*node);
    return highlight;
}

double Highlight::cardOpacity(const std::string& node) const {
    return !active() || nodes.contains(node) ? 1.0 : dimmedCardOpacity;
}

// Without an active highlight no card has a border, while cardOpacity() then shows every card in
// full.
bool Highlight::cardHasFocusBorder(const std::string& node) const { return active() && nodes.contains(node); }

double Highlight::cardFocusLineWidth(const std::string& node) const {
    return cardHasFocusBorder(node) ? focusLineWidth : 0;
}

}  // namespace fw::GraphFocus

namespace fw {

// Returns true only if the selection changed; moving between two ports of one item does not count.
// A null or unmatched port clears the selection, but in the matrix view it is left as it was.
bool GraphHoverFocus::setPortHover(const GraphPatch& patch, const std::optional<std::string>& port, bool matrixView) {
    const auto next = port ? GraphFocus::focusSelection(patch, *port) : std::nullopt;
    if (matrixView || next == selection_) return false;
    selection_ = next;
    return true;
}

}  // namespace fw
