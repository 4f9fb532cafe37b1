// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Graph/Pane/GraphPatch.hpp"

#include <algorithm>

#include "App/PatchRuntime/GraphStore.hpp"

namespace fw {
namespace {

/// The most lanes a patch's own device carries.
constexpr int laneLimit = 8;

// The index of the first match; an empty list or no match gives nothing, so callers need no
// sentinel such as -1.
template <typename List, typename Match>
std::optional<int> position(const List& list, Match match) {
    const auto it = std::find_if(list.begin(), list.end(), match);
    if (it == list.end()) return std::nullopt;
    return static_cast<int>(it - list.begin());
}

}  // namespace

// Copies the store's state into a value that does not follow later changes. The order matters:
// ownUID needs id, and ownPairCount needs id and sinks.
GraphPatch GraphPatch::of(const GraphStore& store) {
    GraphPatch patch;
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
        // The target pair counts only on routes into the own device, because on another device the
        // number is not a lane. A route into own pair 9 adds 9 to the 0 to 7 already asked for.
        if (route.toUID == own) lanes.insert(route.toPair);
    }
    for (const int p : lanes) {
        if (store.pairIsFed(p)) patch.fedPairs.insert(p);
        if (store.isPairMuted(own, p)) patch.mutedPairs.insert(p);
    }
    // One name for each lane in use, so the position in pairNames is the lane's index.
    for (int p = 0; p < patch.ownPairCount(); ++p) patch.pairNames.push_back(store.pairName(own, p));
    return patch;
}

std::string GraphPatch::ownUID() const { return "FW-" + id.uuidString(); }

// The pointer leads into sinks and is valid only until that list changes; null when the own device
// is not listed.
const PatchEndpoint* GraphPatch::ownSink() const {
    const std::string own = ownUID();
    const auto it = std::find_if(sinks.begin(), sinks.end(), [&](const PatchEndpoint& e) { return e.uid == own; });
    return it == sinks.end() ? nullptr : &*it;
}

// Never below 1: a missing own sink or a count of 0 gives 1, a count of 4 gives 4.
int GraphPatch::ownPairCount() const {
    const PatchEndpoint* own = ownSink();
    return own ? std::max(own->pairCount, 1) : 1;
}

// Keeps the order of sinks and points into it, so the result must not outlive a change to that
// list.
std::vector<const PatchEndpoint*> GraphPatch::visibleSinks() const {
    const std::string own = ownUID();
    std::vector<const PatchEndpoint*> visible;
    for (const auto& sink : sinks)
        if (sink.uid != own) visible.push_back(&sink);
    return visible;
}

// Counts without the own device: in the sinks A, own, B the index of B is 1, and the own uid gives
// nothing.
std::optional<int> GraphPatch::visibleSinkIndex(const std::string& uid) const {
    const auto visible = visibleSinks();
    return position(visible, [&](const PatchEndpoint* e) { return e->uid == uid; });
}

std::optional<int> GraphPatch::sourceIndex(const std::string& uid) const {
    return position(sources, [&](const PatchEndpoint& e) { return e.uid == uid; });
}

std::optional<int> GraphPatch::chainIndex(const UUID& chain) const {
    return position(chains, [&](const Chain& c) { return c.id == chain; });
}

}  // namespace fw
