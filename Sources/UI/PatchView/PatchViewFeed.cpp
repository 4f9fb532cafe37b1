// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/PatchView/PatchViewFeed.hpp"

#include <algorithm>
#include <iterator>
#include <map>
#include <vector>

#include "App/PatchRuntime/GraphStore.hpp"

namespace fw {
namespace {

using Property = PatchChange::Property;
using Kind = ElementRef::Kind;

template <typename Key, typename Make>
void follow(const PatchChange::Items<Key>& told, Make make, ViewChange& view) {
    for (const Key& key : told.added) view.added.insert(make(key));
    for (const Key& key : told.removed) view.removed.insert(make(key));
    for (const Key& key : told.updated) view.updated.insert(make(key));
    for (const Key& key : told.moved) view.moved.insert(make(key));
}

bool anyOf(const std::set<ElementRef>& elements, Kind kind) {
    return std::any_of(elements.begin(), elements.end(), [&](const ElementRef& e) { return e.kind == kind; });
}

std::optional<UUID> groupID(const PatchSnapshot& patch, const std::string& uid) {
    const LinkGroup* group = patch.groupOf(uid);
    return group ? std::optional(group->id) : std::nullopt;
}

// A chain shows whether a source routed through it is on and present: a change of that, or of the chain
// a source goes through, redraws the chains before and after it. A source's other values redraw no chain.
void chainsOfChangedSources(const PatchSnapshot& from, const PatchSnapshot& to, std::set<ElementRef>& updated) {
    for (const PatchEndpoint& seen : from.sources) {
        if (!seen.chainID) continue;
        const PatchEndpoint* now = to.source(seen.uid);
        if (!now || now->chainID != seen.chainID || now->enabled != seen.enabled || now->connected != seen.connected)
            updated.insert(ElementRef::chain(*seen.chainID));
    }
}

// The element a card-grid key names; none for a key of another form.
std::optional<ElementRef> elementOfCardKey(const std::string& key) {
    const auto bar = key.find('|');
    if (bar == std::string::npos) return std::nullopt;
    const std::string_view kind(key.data(), bar);
    const std::string rest = key.substr(bar + 1);
    if (kind == "source") return ElementRef::source(rest);
    if (kind == "output") return ElementRef::output(rest);
    if (kind == "chain") {
        if (const auto id = UUID::fromString(rest)) return ElementRef::chain(*id);
        return std::nullopt;
    }
    if (kind == "channel" && !rest.empty() && std::all_of(rest.begin(), rest.end(), ::isdigit))
        return ElementRef::lane(std::stoi(rest));
    return std::nullopt;
}

// Elements that stayed but stand elsewhere now: in another chain, link group or grid column, and link
// groups whose members changed or that folded or unfolded.
void arrangement(const PatchSnapshot& before, const PatchSnapshot& after, ViewChange& view) {
    // The sources row stands its cards in the list's order, so a source's place in the list is its slot.
    std::map<std::string, std::size_t> placeBefore;
    for (std::size_t i = 0; i < before.sources.size(); ++i) placeBefore.emplace(before.sources[i].uid, i);
    for (std::size_t i = 0; i < after.sources.size(); ++i)
        if (const auto was = placeBefore.find(after.sources[i].uid); was != placeBefore.end() && was->second != i)
            view.moved.insert(ElementRef::source(after.sources[i].uid));
    for (const PatchEndpoint& source : after.sources)
        if (const PatchEndpoint* was = before.source(source.uid))
            if (was->chainID != source.chainID || groupID(before, source.uid) != groupID(after, source.uid))
                view.moved.insert(ElementRef::source(source.uid));
    for (const PatchEndpoint& sink : after.sinks)
        if (before.sink(sink.uid) && groupID(before, sink.uid) != groupID(after, sink.uid))
            view.moved.insert(ElementRef::output(sink.uid));
    for (const LinkGroup& group : after.linkGroups)
        if (const LinkGroup* was = before.linkGroup(group.id))
            if (was->memberUIDs != group.memberUIDs || was->kind != group.kind ||
                before.collapsedLinkGroups.contains(group.id) != after.collapsedLinkGroups.contains(group.id))
                view.moved.insert(ElementRef::group(group.id));
    if (before.cardColumns != after.cardColumns) {
        std::set<std::string> keys;
        for (const auto& [key, column] : before.cardColumns)
            if (const auto found = after.cardColumns.find(key); found == after.cardColumns.end() || found->second != column)
                keys.insert(key);
        for (const auto& [key, column] : after.cardColumns)
            if (!before.cardColumns.contains(key)) keys.insert(key);
        for (const std::string& key : keys)
            if (const auto element = elementOfCardKey(key)) view.moved.insert(*element);
    }
}

// The own device's lanes: the ones its new pair count adds or drops, and those whose name, gain, mute or
// feeding changed (all of them for a new fader range).
void lanes(const PatchSnapshot& before, const PatchSnapshot& after, ViewChange& view) {
    const int was = before.ownPairCount();
    const int now = after.ownPairCount();
    for (int p = now; p < was; ++p) view.removed.insert(ElementRef::lane(p));
    for (int p = was; p < now; ++p) view.added.insert(ElementRef::lane(p));
    const std::string own = after.ownUID();
    const auto scale = [](const PatchSnapshot& patch) { return patch.ownSink() ? patch.ownSink()->gainScaleMax : 1.0f; };
    for (int p = 0; p < std::min(was, now); ++p)
        if (scale(before) != scale(after) || before.pairName(own, p) != after.pairName(own, p) ||
            before.pairGain(own, p) != after.pairGain(own, p) ||
            before.isPairMuted(own, p) != after.isPairMuted(own, p) ||
            before.fedPairs.contains(p) != after.fedPairs.contains(p))
            view.updated.insert(ElementRef::lane(p));
}

}  // namespace

bool ViewChange::rearranged(Kind kind) const {
    return anyOf(added, kind) || anyOf(removed, kind) || anyOf(moved, kind);
}

bool ViewChange::revalued(Kind kind) const { return everyOf.contains(kind) || anyOf(updated, kind); }

bool ViewChange::touches(const ElementRef& element) const {
    return everyOf.contains(element.kind) || updated.contains(element);
}

bool ViewChange::names(Kind kind) const { return rearranged(kind) || anyOf(updated, kind); }

bool ViewChange::touchesAny(Kind kind) const { return everyOf.contains(kind) || names(kind); }

bool ViewChange::empty() const {
    return added.empty() && removed.empty() && updated.empty() && moved.empty() && everyOf.empty();
}

ViewChange PatchViewFeed::viewOf(const PatchChange& change, const PatchSnapshot& before, const PatchSnapshot& after) {
    ViewChange view;
    if (change.contains(Property::sources)) follow(change.sources, ElementRef::source, view);
    chainsOfChangedSources(before, after, view.updated);
    chainsOfChangedSources(after, before, view.updated);
    if (change.contains(Property::sinks)) follow(change.sinks, ElementRef::output, view);
    if (change.contains(Property::chains)) {
        follow(change.chains, ElementRef::chain, view);
        // An edited slot redraws the chain that holds it.
        for (const UUID& slot : change.slots.updated)
            for (const auto& chain : after.chains)
                if (std::any_of(chain.slots.begin(), chain.slots.end(), [&](const auto& s) { return s.id == slot; }))
                    view.updated.insert(ElementRef::chain(chain.id));
    }
    if (change.contains(Property::linkGroups)) follow(change.linkGroups, ElementRef::group, view);
    if (change.contains(Property::routes)) follow(change.routes, ElementRef::route, view);
    arrangement(before, after, view);
    lanes(before, after, view);
    // An AirPlay output whose receiver the discovery listed or dropped.
    std::vector<std::string> flipped;
    std::set_symmetric_difference(before.presentAirPlay.begin(), before.presentAirPlay.end(),
                                  after.presentAirPlay.begin(), after.presentAirPlay.end(), std::back_inserter(flipped));
    for (const std::string& uid : flipped) view.updated.insert(ElementRef::output(uid));
    // What came or went is placed anew: it is neither moved nor updated.
    for (const ElementRef& element : view.added) view.moved.erase(element);
    for (const ElementRef& gone : view.removed) {
        view.updated.erase(gone);
        view.moved.erase(gone);
    }

    // The hardware controls of single devices.
    for (const auto& uid : change.inputControls) view.updated.insert(ElementRef::source(uid));
    for (const auto& uid : change.outputControls) view.updated.insert(ElementRef::output(uid));
    // The own device's card is named after the patch.
    if (change.contains(Property::name)) view.updated.insert(ElementRef::output(after.ownUID()));

    // What every source card reads.
    for (const Property p : {Property::inputs, Property::availableProcesses, Property::runningAppBundleIDs,
                             Property::hardwareDSPModels})
        if (change.contains(p)) view.everyOf.insert(Kind::source);
    // What every output card reads.
    for (const Property p : {Property::outputs, Property::airPlayStates})
        if (change.contains(p)) view.everyOf.insert(Kind::output);
    // Every card and lane shows whether the patch runs.
    if (change.contains(Property::running))
        view.everyOf.insert({Kind::source, Kind::output, Kind::chain, Kind::group, Kind::lane});
    return view;
}

PatchViewFeed::PatchViewFeed(GraphStore& store, Signal<>& airPlayListChanged)
    : store_(store), snapshot_(std::make_shared<const PatchSnapshot>(PatchSnapshot::of(store))) {
    changes_ = store.changed.connect([this](const PatchChange& change) {
        ++revision_;
        tell(change);
    });
    // A receiver that comes or goes is no change of the store: its outputs redraw from here.
    airPlayChanges_ = airPlayListChanged.connect([this] {
        if (PatchSnapshot::presentAirPlayOf(store_) != snapshot_->presentAirPlay) tell(PatchChange{});
    });
}

void PatchViewFeed::tell(const PatchChange& change) {
    auto before = std::exchange(snapshot_, std::make_shared<const PatchSnapshot>(PatchSnapshot::of(store_)));
    const ViewChange view = viewOf(change, *before, *snapshot_);
    if (telling_ > 0) retired_.push_back(std::move(before));
    if (view.empty()) return;
    ++telling_;
    changed(view);
    if (--telling_ == 0) retired_.clear();
}

}  // namespace fw
