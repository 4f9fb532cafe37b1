// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Graph/Cards/PatchCardFeed.hpp"

#include "App/PatchRuntime/GraphStore.hpp"

namespace fw {
namespace {

using Property = PatchChange::Property;

template <typename List, typename KeyOf>
auto keys(const List& list, KeyOf keyOf) {
    std::vector<decltype(keyOf(list.front()))> result;
    for (const auto& item : list) result.push_back(keyOf(item));
    return result;
}

const auto uidOf = [](const PatchEndpoint& e) { return e.uid; };
const auto idOf = [](const auto& item) { return item.id; };

std::map<std::string, PatchCardFeed::ChainSource> chainSourcesOf(const GraphStore& store) {
    std::map<std::string, PatchCardFeed::ChainSource> result;
    for (const PatchEndpoint& source : store.sources())
        result[source.uid] = {source.chainID, source.enabled, source.connected};
    return result;
}

// Adds the chains of the sources whose entry in `from` differs in (or is missing from) `to`.
void chainsOfChanged(const std::map<std::string, PatchCardFeed::ChainSource>& from,
                     const std::map<std::string, PatchCardFeed::ChainSource>& to, std::set<UUID>& chains) {
    for (const auto& [uid, seen] : from) {
        const auto other = to.find(uid);
        if (seen.chainID && (other == to.end() || other->second != seen)) chains.insert(*seen.chainID);
    }
}

// The list gained, lost or reordered items; the edited ones go into `items`.
template <typename Key>
void follow(const PatchChange::Items<Key>& told, std::vector<Key> now, std::vector<Key>& shown, bool& listChanged,
            std::set<Key>& items) {
    if (now != shown) listChanged = true;
    shown = std::move(now);
    items.insert(told.updated.begin(), told.updated.end());
}

}  // namespace

bool CardChange::empty() const {
    return !sourceListChanged && !sinkListChanged && !chainListChanged && !groupListChanged &&
           sources.empty() && sinks.empty() && chains.empty() && groups.empty() && !allSources && !allSinks &&
           !allChains && !allGroups && !routes;
}

PatchCardFeed::Order PatchCardFeed::orderOf(const GraphStore& store) {
    return {keys(store.sources(), uidOf), keys(store.sinks(), uidOf), keys(store.chains(), idOf),
            keys(store.linkGroups(), idOf), chainSourcesOf(store)};
}

CardChange PatchCardFeed::cardsOf(const PatchChange& change, const GraphStore& store, Order& order) {
    CardChange cards;
    if (change.contains(Property::sources))
        follow(change.sources, keys(store.sources(), uidOf), order.sources, cards.sourceListChanged, cards.sources);
    // A chain shows whether a source routed through it is on and present: a change of that, or of the
    // chain a source goes through, redraws the chains before and after it, whichever property told it.
    // A source's other values (a fader move) redraw no chain.
    auto chainSources = chainSourcesOf(store);
    chainsOfChanged(order.chainSources, chainSources, cards.chains);
    chainsOfChanged(chainSources, order.chainSources, cards.chains);
    order.chainSources = std::move(chainSources);
    if (change.contains(Property::sinks))
        follow(change.sinks, keys(store.sinks(), uidOf), order.sinks, cards.sinkListChanged, cards.sinks);
    if (change.contains(Property::chains)) {
        follow(change.chains, keys(store.chains(), idOf), order.chains, cards.chainListChanged, cards.chains);
        // An edited slot redraws the chain that holds it.
        for (const UUID& slot : change.slots.updated)
            if (const auto at = store.document().slotIndex(slot)) cards.chains.insert(store.chains()[at->chain].id);
    }
    if (change.contains(Property::linkGroups))
        follow(change.linkGroups, keys(store.linkGroups(), idOf), order.groups, cards.groupListChanged,
               cards.groups);
    if (change.contains(Property::routes)) cards.routes = true;

    // The hardware controls of single devices.
    cards.sources.insert(change.inputControls.begin(), change.inputControls.end());
    cards.sinks.insert(change.outputControls.begin(), change.outputControls.end());
    // The own device's card is named after the patch.
    if (change.contains(Property::name)) cards.sinks.insert(store.ownDeviceUID());

    // What every source card reads.
    for (const Property p : {Property::inputs, Property::availableProcesses, Property::runningAppBundleIDs,
                             Property::hardwareDSPModels})
        if (change.contains(p)) cards.allSources = true;
    // What every output card reads.
    for (const Property p : {Property::outputs, Property::airPlayStates})
        if (change.contains(p)) cards.allSinks = true;
    // Every card shows whether the patch runs.
    if (change.contains(Property::running)) cards.allSources = cards.allSinks = cards.allChains = cards.allGroups = true;
    if (change.contains(Property::collapsedLinkGroups)) cards.allGroups = true;
    return cards;
}

PatchCardFeed::PatchCardFeed(GraphStore& store) : store_(store), order_(orderOf(store)) {
    changes_ = store.changed.connect([this](const PatchChange& change) {
        const CardChange cards = cardsOf(change, store_, order_);
        if (!cards.empty()) changed(cards);
    });
}

}  // namespace fw
