// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>

#include "App/AirPlay/AirPlayTargetsModel.hpp"
#include "App/PatchModel/ElementRef.hpp"
#include "App/PatchModel/PatchChange.hpp"
#include "Foundation/Signal.hpp"
#include "Foundation/Subscription.hpp"
#include "Foundation/UUID.hpp"
#include "UI/PatchView/PatchSnapshot.hpp"

namespace fw {

class GraphStore;

/// Which elements of a patch one change of its store touches, so that each view redraws only what
/// shows them. Sources, outputs (every sink, the own device's too), chains, link groups and routes
/// are named; lanes are told through the routes that feed them and the own device's sink.
struct ViewChange {
    using Kind = ElementRef::Kind;

    std::set<ElementRef> added;
    std::set<ElementRef> removed;
    /// Elements whose own values changed, or what they show of others (a chain, of its sources).
    std::set<ElementRef> updated;
    /// Elements that stayed but stand elsewhere in their list.
    std::set<ElementRef> moved;
    /// Kinds every element of which reads state that changed (devices present, running, hardware).
    std::set<Kind> everyOf;

    /// The kind's list gained, lost or reordered elements: a view places them again.
    bool reordered(Kind kind) const;
    /// An element the change names or whose kind it touches as a whole.
    bool touches(const ElementRef& element) const;
    /// Some element of the kind came, went, moved or changed.
    bool names(Kind kind) const;
    /// names(), or every element of the kind is touched.
    bool touchesAny(Kind kind) const;
    bool empty() const;
};

/// The one view of a patch store's changes that every view of the patch binds to: each change of the
/// store, told as the elements it touches, and the patch as it is now.
/// Thread: main queue.
class PatchViewFeed {
public:
    /// `airPlayListChanged` tells that the receivers the discovery lists may have changed (the program's:
    /// its targets model's list).
    explicit PatchViewFeed(GraphStore& store,
                           Signal<>& airPlayListChanged = AirPlayTargetsModel::shared().endpointsChanged);
    PatchViewFeed(const PatchViewFeed&) = delete;
    PatchViewFeed& operator=(const PatchViewFeed&) = delete;

    GraphStore& store() const noexcept { return store_; }
    /// The patch now, taken again after a change when first asked for.
    const PatchSnapshot& snapshot() const;
    Signal<const ViewChange&> changed;

    /// What a chain card reads of a source routed through it.
    struct ChainSource {
        std::optional<UUID> chainID;
        bool enabled = false;
        bool connected = false;
        friend bool operator==(const ChainSource&, const ChainSource&) = default;
    };
    using ChainSources = std::map<std::string, ChainSource>;
    /// The elements one change of the store touches. `chainSources` holds what the chains last read of
    /// each source and is brought up to date, so that a source's own values (its gain) redraw no chain.
    static ViewChange viewOf(const PatchChange& change, const GraphStore& store, ChainSources& chainSources);
    static ChainSources chainSourcesOf(const GraphStore& store);

private:
    GraphStore& store_;
    ChainSources chainSources_;
    mutable std::optional<PatchSnapshot> snapshot_;
    /// The AirPlay outputs whose receivers were listed when last looked.
    std::set<std::string, std::less<>> presentAirPlay_;
    Subscription changes_;
    Subscription airPlayChanges_;
};

}  // namespace fw
