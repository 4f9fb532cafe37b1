// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/PatchView/PatchSnapshot.hpp"

#include <algorithm>

#include "App/PatchRuntime/GraphStore.hpp"
#include "Foundation/Localization.hpp"
#include "Foundation/TextCompare.hpp"

namespace fw {
namespace {

/// The most lanes a patch's own device carries.
constexpr int laneLimit = 8;

// With several matches the first one counts, and no match gives nothing rather than the list's
// size.
template <typename List, typename Match>
std::optional<int> position(const List& list, Match match) {
    const auto it = std::find_if(list.begin(), list.end(), match);
    if (it == list.end()) return std::nullopt;
    return static_cast<int>(it - list.begin());
}

// The result points into the list itself: it stays valid only while that list lives and is not
// changed. Taking the list as const makes it a pointer to const.
template <typename List, typename Match>
auto first(const List& list, Match match) -> decltype(&*list.begin()) {
    const auto it = std::find_if(list.begin(), list.end(), match);
    return it == list.end() ? nullptr : &*it;
}

// Copies only what the views show of a chain; of a slot's descriptor just the name is kept.
// Comparing two of these therefore tells whether the shown values differ.
PatchSnapshot::Chain chainOf(const FilterChain& chain) {
    PatchSnapshot::Chain shown{.id = chain.id, .name = chain.name, .enabled = chain.enabled, .gain = chain.gain, .slots = {}};
    for (const FilterSlot& slot : chain.slots)
        shown.slots.push_back({.id = slot.id,
                               .name = slot.descriptor.name,
                               .enabled = slot.enabled,
                               .curatedID = slot.curatedID,
                               .loadFailed = slot.loadFailed});
    return shown;
}

}  // namespace

// The order of the steps counts: the fed lanes need the plan, the AirPlay texts need the sinks,
// the default output needs the echo entries, and ownUID() and the lane names need the id and sinks
// already copied.
PatchSnapshot PatchSnapshot::of(const GraphStore& store) {
    const PatchDocument& document = store.document();
    PatchSnapshot patch;
    patch.id = store.id();
    patch.name = document.name();
    patch.sources = document.sources();
    patch.sinks = document.sinks();
    for (const auto& chain : document.chains()) patch.chains.push_back(chainOf(chain));
    patch.routes = document.routes();
    // Made from the same document as the routes just copied, so that its indices fit them.
    patch.plan = Routing::plan(document);
    for (const int lane : Routing::fedLanes(document, patch.plan)) patch.fedPairs.insert(lane);
    patch.linkGroups = document.linkGroups();
    patch.collapsedLinkGroups = document.collapsedLinkGroups();
    patch.cardColumns = CardGrid::resolvedColumns(document);
    patch.running = store.isRunning();
    patch.micDenied = store.micDenied();
    patch.hardware = store.hardware();
    // The first device with a uid wins, as emplace leaves an existing entry alone.
    for (const auto& device : store.inputs()) patch.inputChannels.emplace(device.uid, device.inputChannels);
    for (const auto& [uid, model] : store.hardwareDSPModels()) patch.hardwareDSPModels.emplace(uid, model);
    for (const auto& sink : patch.sinks)
        if (sink.kind == PatchEndpoint::Kind::airplay) patch.airPlayStatus.emplace(sink.uid, store.airPlayStatusText(sink.uid));
    patch.airPlayStates.insert(store.airPlayStates().begin(), store.airPlayStates().end());
    for (const auto& source : patch.sources)
        if (source.kind == PatchEndpoint::Kind::device && source.echoCancelEnabled)
            patch.echo.emplace(source.uid, Echo{.wouldCancelVoice = store.echoWouldCancelVoice(source.uid),
                                                .active = store.isEchoCancelActive(source.uid)});
    // Asked of the audio system only while some microphone cancels its echo: nothing else shows it.
    if (!patch.echo.empty()) patch.defaultOutputUID = store.defaultOutputUID();
    const std::string own = patch.ownUID();
    // A lane monitor may name a lane beyond the count in use: ask for every lane a route names too.
    std::set<int> lanes;
    // Lanes 0 to 7 are asked for even if the device uses fewer. A route from lane 9 adds 9, and
    // the set keeps a lane that several routes name from being asked for twice.
    for (int p = 0; p < laneLimit; ++p) lanes.insert(p);
    for (const auto& route : patch.routes) {
        if (route.fromPair) lanes.insert(*route.fromPair);
        // A target pair is a lane only if the route ends at the own device; on another sink it
        // says nothing about the lanes here.
        if (route.toUID == own) lanes.insert(route.toPair);
    }
    for (const int p : lanes)
        if (store.isPairMuted(own, p)) patch.mutedPairs.insert(p);
    // Holds one name even if the pair count is 0 or the own sink is absent, since ownPairCount()
    // never goes below 1.
    for (int p = 0; p < patch.ownPairCount(); ++p) patch.pairNames.push_back(patch.pairName(own, p));
    patch.presentAirPlay = presentAirPlayOf(store);
    return patch;
}

// Reads the store directly and needs no snapshot, so the feed can compare this set alone before it
// decides to take a whole new snapshot.
std::set<std::string, std::less<>> PatchSnapshot::presentAirPlayOf(const GraphStore& store) {
    std::set<std::string, std::less<>> present;
    for (const PatchEndpoint& sink : store.sinks())
        if (sink.kind == PatchEndpoint::Kind::airplay && store.isAirPlayPresent(sink.uid)) present.insert(sink.uid);
    return present;
}

// Builds a new string at each call, which is why callers that loop keep it in a local first.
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

// The pointers lead into this snapshot's sinks, so they must not outlive it or a change of that
// list. A copy of the snapshot needs its own call.
std::vector<const PatchEndpoint*> PatchSnapshot::visibleSinks() const {
    const std::string own = ownUID();
    std::vector<const PatchEndpoint*> visible;
    for (const auto& sink : sinks)
        if (sink.uid != own) visible.push_back(&sink);
    return visible;
}

// Counts without the own device: with sinks A, own, B the index of B is 1, and the own uid gives
// nothing.
std::optional<int> PatchSnapshot::visibleSinkIndex(const std::string& uid) const {
    const auto visible = visibleSinks();
    return position(visible, [&](const PatchEndpoint* e) { return e->uid == uid; });
}

std::optional<int> PatchSnapshot::sourceIndex(const std::string& uid) const {
    return position(sources, [&](const PatchEndpoint& e) { return e.uid == uid; });
}

// Cable port names and originCable() rely on this place, which shifts when an earlier chain is
// removed.
std::optional<int> PatchSnapshot::chainIndex(const UUID& chain) const {
    return position(chains, [&](const Chain& c) { return c.id == chain; });
}

const PatchEndpoint* PatchSnapshot::source(std::string_view uid) const {
    return first(sources, [&](const PatchEndpoint& e) { return e.uid == uid; });
}

const PatchEndpoint* PatchSnapshot::sink(std::string_view uid) const {
    return first(sinks, [&](const PatchEndpoint& e) { return e.uid == uid; });
}

const PatchSnapshot::Chain* PatchSnapshot::chain(const UUID& chainID) const {
    return first(chains, [&](const Chain& c) { return c.id == chainID; });
}

const RouteConfig* PatchSnapshot::route(const UUID& routeID) const {
    return first(routes, [&](const RouteConfig& r) { return r.id == routeID; });
}

const LinkGroup* PatchSnapshot::linkGroup(const UUID& groupID) const {
    return first(linkGroups, [&](const LinkGroup& g) { return g.id == groupID; });
}

// A uid listed in several groups belongs to the one that comes first in the patch's order.
const LinkGroup* PatchSnapshot::groupOf(std::string_view uid) const {
    return first(linkGroups, [&](const LinkGroup& g) {
        return std::find(g.memberUIDs.begin(), g.memberUIDs.end(), uid) != g.memberUIDs.end();
    });
}

// The caller gets a share in the model, which therefore stays alive even after this snapshot is
// replaced.
std::shared_ptr<HardwareDSPStatusModel> PatchSnapshot::hardwareDSPModel(std::string_view uid) const {
    const auto found = hardwareDSPModels.find(uid);
    return found == hardwareDSPModels.end() ? nullptr : found->second;
}

float PatchSnapshot::sinkMixGain(std::string_view uid) const {
    const PatchEndpoint* s = sink(uid);
    // Gains 0.5 and 0.8 give 0.8.
    return s ? std::max(s->gainL, s->gainR) : 1.0f;
}

// A name of nothing but white space counts as no custom name. A sink the patch lacks, or a pair
// outside its list of names, gives false as well.
bool PatchSnapshot::hasCustomPairName(std::string_view sinkUID, int pair) const {
    const PatchEndpoint* s = sink(sinkUID);
    return s && pair >= 0 && static_cast<std::size_t>(pair) < s->pairNames.size() &&
           !trimmingWhitespace(s->pairNames[static_cast<std::size_t>(pair)]).empty();
}

std::string PatchSnapshot::pairName(std::string_view sinkUID, int pair) const {
    // The check has already shown that the sink exists and the pair is in range, so neither is
    // tested again here.
    if (hasCustomPairName(sinkUID, pair)) return trimmingWhitespace(sink(sinkUID)->pairNames[static_cast<std::size_t>(pair)]);
    // Channels are numbered from 1: pair 0 is 1 and 2, pair 2 is 5 and 6. The 2LL widens both
    // numbers to long long, the type that %lld stands for.
    return localizedFormat("Kanal %lld & %lld", 2LL * pair + 1, 2LL * pair + 2);
}

float PatchSnapshot::pairGain(std::string_view sinkUID, int pair) const {
    const PatchEndpoint* s = sink(sinkUID);
    // The list of gains may be shorter than the sink's pairs: a pair without an entry, like an
    // unknown sink, plays at 1.
    if (!s || pair < 0 || static_cast<std::size_t>(pair) >= s->pairGains.size()) return 1.0f;
    return s->pairGains[static_cast<std::size_t>(pair)];
}

bool PatchSnapshot::isPairMuted(std::string_view sinkUID, int pair) const {
    const PatchEndpoint* s = sink(sinkUID);
    // The list holds the numbers of the muted pairs, not a flag for each pair, so it is searched
    // by value: 0 and 2 in it mute the first and third pair.
    return s && std::find(s->pairMuted.begin(), s->pairMuted.end(), pair) != s->pairMuted.end();
}

std::optional<int> PatchSnapshot::indexOf(const ElementRef& element) const {
    switch (element.kind) {
        case ElementRef::Kind::source: return sourceIndex(element.uid);
        // The own device's sink is not among the visible ones, so it has no index and key() gives
        // no port name for it.
        case ElementRef::Kind::output: return visibleSinkIndex(element.uid);
        case ElementRef::Kind::chain: return chainIndex(element.id);
        // Not checked against the lanes in use, because a route may name a lane beyond them and
        // its cable still needs a port.
        case ElementRef::Kind::lane: return element.pair;
        case ElementRef::Kind::group:
        case ElementRef::Kind::route: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<ElementRef> PatchSnapshot::elementAt(ElementRef::Kind kind, int index) const {
    // Must come before the cast, which would turn -1 into a huge index; it also keeps negative
    // numbers from becoming lanes.
    if (index < 0) return std::nullopt;
    const auto at = static_cast<std::size_t>(index);
    switch (kind) {
        case ElementRef::Kind::source:
            if (at < sources.size()) return ElementRef::source(sources[at].uid);
            return std::nullopt;
        case ElementRef::Kind::output: {
            // Has to count in the same list as visibleSinkIndex(), or a key would come back as
            // another output: with sinks A, own, B the index 1 is B both ways.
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

// The name holds a position, not an id, so it fits only this snapshot: once the first source is
// removed, the port that was "src1.out" is "src0.out".
std::optional<std::string> PatchSnapshot::key(const PortRef& port) const {
    const auto index = indexOf(port.element);
    if (!index) return std::nullopt;
    return port.key(*index);
}

// Reverses key(): the parsed index is looked up in this snapshot's lists, and the result names its
// element by uid or id, or a lane by its number. A well-formed name whose index lies past the end
// of its list gives nothing.
std::optional<PortRef> PatchSnapshot::port(std::string_view key) const {
    const auto parsed = PortRef::parse(key);
    if (!parsed) return std::nullopt;
    auto element = elementAt(parsed->kind, parsed->index);
    if (!element) return std::nullopt;
    return PortRef{std::move(*element), parsed->end};
}

}  // namespace fw
