// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "App/PatchModel/PatchChange.hpp"
#include "Foundation/Signal.hpp"
#include "Foundation/Subscription.hpp"
#include "Foundation/UUID.hpp"

namespace fw {

class GraphStore;

/// Which cards of a patch one change of its store touches, so that each card redraws only for its own
/// endpoint, chain or group.
struct CardChange {
    /// The lists gained, lost or reordered items: the host places its cards again.
    bool sourceListChanged = false;
    bool sinkListChanged = false;
    bool chainListChanged = false;
    bool groupListChanged = false;
    /// Items whose own values changed.
    std::set<std::string> sources;
    std::set<std::string> sinks;
    std::set<UUID> chains;
    std::set<UUID> groups;
    /// State every card of a kind reads (devices present, running, hardware controls).
    bool allSources = false;
    bool allSinks = false;
    bool allChains = false;
    bool allGroups = false;
    /// The patch's routes changed (which lanes are fed).
    bool routes = false;

    bool touchesSource(const std::string& uid) const { return allSources || sources.contains(uid); }
    bool touchesSink(const std::string& uid) const { return allSinks || sinks.contains(uid); }
    bool touchesChain(const UUID& id) const { return allChains || chains.contains(id); }
    bool touchesGroup(const UUID& id) const { return allGroups || groups.contains(id); }
    bool empty() const;
};

/// The cards' one view of a patch store's changes: each change of the store, told as the cards it
/// touches. The single place that knows how the store reports its changes.
/// Thread: main queue.
class PatchCardFeed {
public:
    explicit PatchCardFeed(GraphStore& store);
    PatchCardFeed(const PatchCardFeed&) = delete;
    PatchCardFeed& operator=(const PatchCardFeed&) = delete;

    GraphStore& store() const noexcept { return store_; }
    Signal<const CardChange&> changed;

    /// What a chain card reads of a source routed through it.
    struct ChainSource {
        std::optional<UUID> chainID;
        bool enabled = false;
        bool connected = false;
        friend bool operator==(const ChainSource&, const ChainSource&) = default;
    };
    /// The cards one change of the store touches. `order` holds the source, sink, chain and group
    /// order last seen and is brought up to date: a move names no item, so it is told by the order.
    /// It also holds what the chains last read of each source, so that a source's own values (its
    /// gain) redraw no chain.
    struct Order {
        std::vector<std::string> sources;
        std::vector<std::string> sinks;
        std::vector<UUID> chains;
        std::vector<UUID> groups;
        std::map<std::string, ChainSource> chainSources;
    };
    static CardChange cardsOf(const PatchChange& change, const GraphStore& store, Order& order);
    static Order orderOf(const GraphStore& store);

private:
    GraphStore& store_;
    Order order_;
    Subscription changes_;
};

}  // namespace fw
