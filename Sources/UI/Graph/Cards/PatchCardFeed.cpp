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
            keys(store.linkGroups(), idOf)};
}

CardChange PatchCardFeed::cardsOf(const PatchChange& change, const GraphStore& store, Order& order) {
    CardChange cards;
    if (change.contains(Property::sources)) {
        follow(change.sources, keys(store.sources(), uidOf), order.sources, cards.sourceListChanged, cards.sources);
        // Chains show the levels and state of the sources routed through them.
        if (!cards.sources.empty() || cards.sourceListChanged) cards.allChains = true;
    }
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
