// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/PatchView/SignalPathFocus.hpp"

namespace fw::SignalPathFocus {
namespace {

/// Ports and route: two routes between the same ports are two paths.
std::string pathKey(const Cable& cable) {
    // A cable without a route gets a fixed word, so two such cables between the same ports count
    // as one.
    return cable.id() + "#" + (cable.routeID ? cable.routeID->uuidString() : std::string("structure"));
}

}  // namespace

std::optional<ElementRef> elementOf(const PatchSnapshot& patch, std::string_view port) {
    auto found = patch.port(port);
    if (!found) return std::nullopt;
    return std::move(found->element);
}

// Asks for the in end whatever the kind; nodeOf cuts the suffix off, so only the card part counts.
std::optional<std::string> focusNode(const PatchSnapshot& patch, const ElementRef& element) {
    const auto key = patch.key(PortRef::in(element));
    if (!key) return std::nullopt;
    return PortRef::nodeOf(*key);
}

// Sweeps the list until no new card turns up, so the cables may come in any order. Downstream from
// "src0" with ch0→out1 listed before src0→ch0, the first sweep takes only src0→ch0, the second
// takes ch0→out1, and the third finds nothing new and ends.
std::vector<Cable> traversedCables(const std::vector<Cable>& cables, const std::string& node, Direction direction) {
    std::set<std::string> visited{node};
    std::set<std::string> collected;
    std::vector<Cable> result;
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& cable : cables) {
            // Compares cards, not ports: a path that enters at "ch0.in" goes on from "ch0.out".
            const std::string from = PortRef::nodeOf(cable.from), to = PortRef::nodeOf(cable.to);
            const std::string& near = direction == Direction::downstream ? from : to;
            const std::string& far = direction == Direction::downstream ? to : from;
            if (!visited.contains(near)) continue;
            // Later sweeps meet the same cables again; the key lets each into the result once.
            if (collected.insert(pathKey(cable)).second) result.push_back(cable);
            // Only a new card calls for another sweep, so a loop of cables ends too. The insert
            // must run for each cable, which a short-circuiting || would prevent.
            grew |= visited.insert(far).second;
        }
    }
    return result;
}

std::vector<Cable> mergedCables(std::initializer_list<std::vector<Cable>> lists) {
    std::set<std::string> seen;
    std::vector<Cable> merged;
    for (const auto& list : lists)
        for (const auto& cable : list)
            if (seen.insert(pathKey(cable)).second) merged.push_back(cable);
    return merged;
}

std::vector<Cable> focusedCables(const PatchSnapshot& patch, const std::vector<Cable>& cables,
                                 const ElementRef& selection) {
    const auto node = focusNode(patch, selection);
    if (!node) return {};
    switch (selection.kind) {
        case ElementRef::Kind::source: return traversedCables(cables, *node, Direction::downstream);
        case ElementRef::Kind::output: return traversedCables(cables, *node, Direction::upstream);
        case ElementRef::Kind::chain:
        case ElementRef::Kind::lane:
            // Two walks, each keeping its direction: one walk both ways would climb to a source
            // and come down again into its other chains. A cable on a loop can turn up in both,
            // hence the merge.
            return mergedCables({traversedCables(cables, *node, Direction::upstream),
                                 traversedCables(cables, *node, Direction::downstream)});
        case ElementRef::Kind::group:
        case ElementRef::Kind::route: return {};
    }
    return {};
}

Highlight Highlight::of(const PatchSnapshot& patch, const std::vector<Cable>& cables,
                        const std::optional<ElementRef>& focus, bool matrixView) {
    Highlight highlight;
    if (!focus || matrixView) return highlight;
    // Set even when no cable follows: an empty set means that everything off the focus fades, an
    // absent one that nothing does.
    highlight.cableIDs.emplace();
    for (const auto& cable : focusedCables(patch, cables, *focus)) {
        highlight.cableIDs->insert(cable.id());
        // An end the patch can't resolve to an element is left out, while its cable stays in
        // focus.
        for (const std::string* port : {&cable.from, &cable.to})
            if (auto element = elementOf(patch, *port)) highlight.elements.insert(std::move(*element));
    }
    // The hovered card stays lit even with no cable.
    if (focusNode(patch, *focus)) highlight.elements.insert(*focus);
    return highlight;
}

double Highlight::cardOpacity(const ElementRef& element) const {
    return !active() || elements.contains(element) ? 1.0 : dimmedCardOpacity;
}

bool Highlight::cardHasFocusBorder(const ElementRef& element) const { return active() && elements.contains(element); }

double Highlight::cardFocusLineWidth(const ElementRef& element) const {
    return cardHasFocusBorder(element) ? focusLineWidth : 0;
}

}  // namespace fw::SignalPathFocus

namespace fw {

bool HoverFocus::setPortHover(const PatchSnapshot& patch, const std::optional<std::string>& port, bool matrixView) {
    // A port the patch doesn't know counts as no port and clears the focus.
    const auto next = port ? SignalPathFocus::elementOf(patch, *port) : std::nullopt;
    // Elements are compared, so moving from "ch0.in" to "ch0.out" is no change. In the matrix view
    // the earlier selection stays stored.
    if (matrixView || next == selection_) return false;
    selection_ = next;
    return true;
}

}  // namespace fw
