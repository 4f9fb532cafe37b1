// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/PatchView/PatchSnapshot.hpp"

#include <algorithm>

#include "App/PatchRuntime/GraphStore.hpp"

namespace fw {
namespace {

/// The most lanes a patch's own device carries.
constexpr int laneLimit = 8;

template <typename List, typename Match>
std::optional<int> position(const List& list, Match match) {
    const auto it = std::find_if(list.begin(), list.end(), match);
    if (it == list.end()) return std::nullopt;
    return static_cast<int>(it - list.begin());
}

}  // namespace

PatchSnapshot PatchSnapshot::of(const GraphStore& store) {
    PatchSnapshot patch;
    patch.id = store.id();
    patch.sources = store.sources();
    patch.sinks = store.sinks();
    for (const auto& chain : store.chains()) patch.chains.push_back({chain.id, chain.name});
    patch.routes = store.routes();
    patch.running = store.isRunning();
    for (const auto& device : store.inputs()) patch.inputChannels.emplace(device.uid, device.inputChannels);
    const std::string own = patch.ownUID();
    // A lane monitor may name a lane beyond the count in use: ask for every lane a route names too.
    std::set<int> lanes;
    for (int p = 0; p < laneLimit; ++p) lanes.insert(p);
    for (const auto& route : patch.routes) {
        if (route.fromPair) lanes.insert(*route.fromPair);
        if (route.toUID == own) lanes.insert(route.toPair);
    }
    for (const int p : lanes) {
        if (store.pairIsFed(p)) patch.fedPairs.insert(p);
        if (store.isPairMuted(own, p)) patch.mutedPairs.insert(p);
    }
    for (int p = 0; p < patch.ownPairCount(); ++p) patch.pairNames.push_back(store.pairName(own, p));
    patch.presentAirPlay = presentAirPlayOf(store);
    return patch;
}

std::set<std::string, std::less<>> PatchSnapshot::presentAirPlayOf(const GraphStore& store) {
    std::set<std::string, std::less<>> present;
    for (const PatchEndpoint& sink : store.sinks())
        if (sink.kind == PatchEndpoint::Kind::airplay && store.isAirPlayPresent(sink.uid)) present.insert(sink.uid);
    return present;
}

std::string PatchSnapshot::ownUID() const { return "FW-" + id.uuidString(); }

const PatchEndpoint* PatchSnapshot::ownSink() const {
    const std::string own = ownUID();
    const auto it = std::find_if(sinks.begin(), sinks.end(), [&](const PatchEndpoint& e) { return e.uid == own; });
    return it == sinks.end() ? nullptr : &*it;
}

int PatchSnapshot::ownPairCount() const {
    const PatchEndpoint* own = ownSink();
    return own ? std::max(own->pairCount, 1) : 1;
}

std::vector<const PatchEndpoint*> PatchSnapshot::visibleSinks() const {
    const std::string own = ownUID();
    std::vector<const PatchEndpoint*> visible;
    for (const auto& sink : sinks)
        if (sink.uid != own) visible.push_back(&sink);
    return visible;
}

std::optional<int> PatchSnapshot::visibleSinkIndex(const std::string& uid) const {
    const auto visible = visibleSinks();
    return position(visible, [&](const PatchEndpoint* e) { return e->uid == uid; });
}

std::optional<int> PatchSnapshot::sourceIndex(const std::string& uid) const {
    return position(sources, [&](const PatchEndpoint& e) { return e.uid == uid; });
}

std::optional<int> PatchSnapshot::chainIndex(const UUID& chain) const {
    return position(chains, [&](const Chain& c) { return c.id == chain; });
}

std::optional<int> PatchSnapshot::indexOf(const ElementRef& element) const {
    switch (element.kind) {
        case ElementRef::Kind::source: return sourceIndex(element.uid);
        case ElementRef::Kind::output: return visibleSinkIndex(element.uid);
        case ElementRef::Kind::chain: return chainIndex(element.id);
        case ElementRef::Kind::lane: return element.pair;
        case ElementRef::Kind::group:
        case ElementRef::Kind::route: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<ElementRef> PatchSnapshot::elementAt(ElementRef::Kind kind, int index) const {
    if (index < 0) return std::nullopt;
    const auto at = static_cast<std::size_t>(index);
    switch (kind) {
        case ElementRef::Kind::source:
            if (at < sources.size()) return ElementRef::source(sources[at].uid);
            return std::nullopt;
        case ElementRef::Kind::output: {
            const auto visible = visibleSinks();
            if (at < visible.size()) return ElementRef::output(visible[at]->uid);
            return std::nullopt;
        }
        case ElementRef::Kind::chain:
            if (at < chains.size()) return ElementRef::chain(chains[at].id);
            return std::nullopt;
        case ElementRef::Kind::lane: return ElementRef::lane(index);
        case ElementRef::Kind::group:
        case ElementRef::Kind::route: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> PatchSnapshot::key(const PortRef& port) const {
    const auto index = indexOf(port.element);
    if (!index) return std::nullopt;
    return port.key(*index);
}

std::optional<PortRef> PatchSnapshot::port(std::string_view key) const {
    const auto parsed = PortRef::parse(key);
    if (!parsed) return std::nullopt;
    auto element = elementAt(parsed->kind, parsed->index);
    if (!element) return std::nullopt;
    return PortRef{std::move(*element), parsed->end};
}

}  // namespace fw
