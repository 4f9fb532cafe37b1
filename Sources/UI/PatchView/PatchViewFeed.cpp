// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/PatchView/PatchViewFeed.hpp"

#include <algorithm>
#include <iterator>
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

// Adds the chains of the sources whose entry in `from` differs in (or is missing from) `to`.
void chainsOfChanged(const PatchViewFeed::ChainSources& from, const PatchViewFeed::ChainSources& to,
                     std::set<ElementRef>& updated) {
    for (const auto& [uid, seen] : from) {
        const auto other = to.find(uid);
        if (seen.chainID && (other == to.end() || other->second != seen)) updated.insert(ElementRef::chain(*seen.chainID));
    }
}

bool anyOf(const std::set<ElementRef>& elements, Kind kind) {
    return std::any_of(elements.begin(), elements.end(), [&](const ElementRef& e) { return e.kind == kind; });
}

}  // namespace

bool ViewChange::reordered(Kind kind) const {
    return anyOf(added, kind) || anyOf(removed, kind) || anyOf(moved, kind);
}

bool ViewChange::touches(const ElementRef& element) const {
    return everyOf.contains(element.kind) || updated.contains(element);
}

bool ViewChange::names(Kind kind) const { return reordered(kind) || anyOf(updated, kind); }

bool ViewChange::touchesAny(Kind kind) const { return everyOf.contains(kind) || names(kind); }

bool ViewChange::empty() const {
    return added.empty() && removed.empty() && updated.empty() && moved.empty() && everyOf.empty();
}

PatchViewFeed::ChainSources PatchViewFeed::chainSourcesOf(const GraphStore& store) {
    ChainSources result;
    for (const PatchEndpoint& source : store.sources())
        result[source.uid] = {source.chainID, source.enabled, source.connected};
    return result;
}

ViewChange PatchViewFeed::viewOf(const PatchChange& change, const GraphStore& store, ChainSources& chainSources) {
    ViewChange view;
    if (change.contains(Property::sources)) follow(change.sources, ElementRef::source, view);
    // A chain shows whether a source routed through it is on and present: a change of that, or of the
    // chain a source goes through, redraws the chains before and after it, whichever property told it.
    // A source's other values (a fader move) redraw no chain.
    auto now = chainSourcesOf(store);
    chainsOfChanged(chainSources, now, view.updated);
    chainsOfChanged(now, chainSources, view.updated);
    chainSources = std::move(now);
    if (change.contains(Property::sinks)) follow(change.sinks, ElementRef::output, view);
    if (change.contains(Property::chains)) {
        follow(change.chains, ElementRef::chain, view);
        // An edited slot redraws the chain that holds it.
        for (const UUID& slot : change.slots.updated)
            if (const auto at = store.document().slotIndex(slot))
                view.updated.insert(ElementRef::chain(store.chains()[at->chain].id));
    }
    if (change.contains(Property::linkGroups)) follow(change.linkGroups, ElementRef::group, view);
    if (change.contains(Property::routes)) follow(change.routes, ElementRef::route, view);
    // A removed chain's card is gone: it redraws nothing.
    for (const ElementRef& gone : view.removed) view.updated.erase(gone);

    // The hardware controls of single devices.
    for (const auto& uid : change.inputControls) view.updated.insert(ElementRef::source(uid));
    for (const auto& uid : change.outputControls) view.updated.insert(ElementRef::output(uid));
    // The own device's card is named after the patch.
    if (change.contains(Property::name)) view.updated.insert(ElementRef::output(store.ownDeviceUID()));

    // What every source card reads.
    for (const Property p : {Property::inputs, Property::availableProcesses, Property::runningAppBundleIDs,
                             Property::hardwareDSPModels})
        if (change.contains(p)) view.everyOf.insert(Kind::source);
    // What every output card reads.
    for (const Property p : {Property::outputs, Property::airPlayStates})
        if (change.contains(p)) view.everyOf.insert(Kind::output);
    // Every card shows whether the patch runs.
    if (change.contains(Property::running)) view.everyOf.insert({Kind::source, Kind::output, Kind::chain, Kind::group});
    if (change.contains(Property::collapsedLinkGroups)) view.everyOf.insert(Kind::group);
    return view;
}

PatchViewFeed::PatchViewFeed(GraphStore& store, Signal<>& airPlayListChanged)
    : store_(store), chainSources_(chainSourcesOf(store)), presentAirPlay_(PatchSnapshot::presentAirPlayOf(store)) {
    changes_ = store.changed.connect([this](const PatchChange& change) {
        snapshot_.reset();
        presentAirPlay_ = PatchSnapshot::presentAirPlayOf(store_);
        const ViewChange view = viewOf(change, store_, chainSources_);
        if (!view.empty()) changed(view);
    });
    // A receiver that comes or goes is no change of the store: its outputs redraw from here.
    airPlayChanges_ = airPlayListChanged.connect([this] {
        auto now = PatchSnapshot::presentAirPlayOf(store_);
        if (now == presentAirPlay_) return;
        ViewChange view;
        std::vector<std::string> flipped;
        std::set_symmetric_difference(now.begin(), now.end(), presentAirPlay_.begin(), presentAirPlay_.end(),
                                      std::back_inserter(flipped));
        for (const auto& uid : flipped) view.updated.insert(ElementRef::output(uid));
        presentAirPlay_ = std::move(now);
        snapshot_.reset();
        changed(view);
    });
}

const PatchSnapshot& PatchViewFeed::snapshot() const {
    if (!snapshot_) snapshot_ = PatchSnapshot::of(store_);
    return *snapshot_;
}

}  // namespace fw
