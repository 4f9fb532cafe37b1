// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Graph/Cards/PatchCardFeed.hpp"

#include <algorithm>

#include "App/PatchRuntime/GraphStore.hpp"

namespace fw {

bool CardChange::empty() const {
    return !sourceListChanged && !sinkListChanged && !chainListChanged && !groupListChanged &&
           sources.empty() && sinks.empty() && chains.empty() && groups.empty() && !allSources && !allSinks &&
           !allChains && !allGroups;
}

template <typename List, typename KeyOf, typename Key>
void PatchCardFeed::diff(const List& before, const List& after, KeyOf keyOf, bool& listChanged,
                         std::set<Key>& items) {
    const bool sameOrder = before.size() == after.size() &&
                           std::equal(before.begin(), before.end(), after.begin(),
                                      [&](const auto& a, const auto& b) { return keyOf(a) == keyOf(b); });
    if (!sameOrder) listChanged = true;
    for (const auto& item : after) {
        const auto old = std::find_if(before.begin(), before.end(),
                                      [&](const auto& b) { return keyOf(b) == keyOf(item); });
        if (old == before.end() || !(*old == item)) items.insert(keyOf(item));
    }
}

PatchCardFeed::PatchCardFeed(GraphStore& store)
    : store_(store),
      sources_(store.sources()),
      sinks_(store.sinks()),
      chains_(store.chains()),
      groups_(store.linkGroups()) {
    const auto uidOf = [](const PatchEndpoint& e) { return e.uid; };
    const auto idOf = [](const auto& item) { return item.id; };
    subscriptions_.push_back(
        store.sourcesChanged.connect([this, uidOf](const std::vector<PatchEndpoint>& now) {
            CardChange change;
            diff(sources_, now, uidOf, change.sourceListChanged, change.sources);
            sources_ = now;
            // Chains show the levels and state of the sources routed through them.
            if (!change.sources.empty() || change.sourceListChanged) change.allChains = true;
            tell(std::move(change));
        }));
    subscriptions_.push_back(store.sinksChanged.connect([this, uidOf](const std::vector<PatchEndpoint>& now) {
        CardChange change;
        diff(sinks_, now, uidOf, change.sinkListChanged, change.sinks);
        sinks_ = now;
        tell(std::move(change));
    }));
    subscriptions_.push_back(store.chainsChanged.connect([this, idOf](const std::vector<FilterChain>& now) {
        CardChange change;
        diff(chains_, now, idOf, change.chainListChanged, change.chains);
        chains_ = now;
        tell(std::move(change));
    }));
    subscriptions_.push_back(store.linkGroupsChanged.connect([this, idOf](const std::vector<LinkGroup>& now) {
        CardChange change;
        diff(groups_, now, idOf, change.groupListChanged, change.groups);
        groups_ = now;
        tell(std::move(change));
    }));
    const auto every = [this](bool sources, bool sinks, bool chains, bool groups) {
        return [this, sources, sinks, chains, groups](const auto&...) {
            CardChange change;
            change.allSources = sources;
            change.allSinks = sinks;
            change.allChains = chains;
            change.allGroups = groups;
            tell(std::move(change));
        };
    };
    // What every source card reads.
    subscriptions_.push_back(store.inputsChanged.connect(every(true, false, false, false)));
    subscriptions_.push_back(store.availableProcessesChanged.connect(every(true, false, false, false)));
    subscriptions_.push_back(store.runningAppBundleIDsChanged.connect(every(true, false, false, false)));
    subscriptions_.push_back(store.inputHWVolumesChanged.connect(every(true, false, false, false)));
    subscriptions_.push_back(store.inputVolumeSupportChanged.connect(every(true, false, false, false)));
    subscriptions_.push_back(store.inputHWMutedChanged.connect(every(true, false, false, false)));
    subscriptions_.push_back(store.inputHWMuteSupportChanged.connect(every(true, false, false, false)));
    subscriptions_.push_back(store.inputPlayThruChanged.connect(every(true, false, false, false)));
    subscriptions_.push_back(store.inputPlayThruSupportChanged.connect(every(true, false, false, false)));
    subscriptions_.push_back(store.hardwareDSPModelsChanged.connect(every(true, false, false, false)));
    // What every output card reads.
    subscriptions_.push_back(store.outputsChanged.connect(every(false, true, false, false)));
    subscriptions_.push_back(store.outputVolumesChanged.connect(every(false, true, false, false)));
    subscriptions_.push_back(store.outputChannelVolumesChanged.connect(every(false, true, false, false)));
    subscriptions_.push_back(
        store.outputChannelSplitSupportChanged.connect(every(false, true, false, false)));
    subscriptions_.push_back(store.outputVolumeSupportChanged.connect(every(false, true, false, false)));
    subscriptions_.push_back(store.outputHWMutedChanged.connect(every(false, true, false, false)));
    subscriptions_.push_back(store.ddcUnreachableChanged.connect(every(false, true, false, false)));
    subscriptions_.push_back(store.airPlayStatesChanged.connect(every(false, true, false, false)));
    subscriptions_.push_back(store.nameChanged.connect(every(false, true, false, false)));
    subscriptions_.push_back(store.routesChanged.connect([this](const auto&) {
        CardChange change;
        change.routes = true;
        tell(std::move(change));
    }));
    // Every card shows whether the patch runs.
    subscriptions_.push_back(store.runningChanged.connect(every(true, true, true, true)));
    subscriptions_.push_back(store.collapsedLinkGroupsChanged.connect(every(false, false, false, true)));
}

void PatchCardFeed::tell(CardChange change) {
    if (!change.empty()) changed(change);
}

}  // namespace fw
