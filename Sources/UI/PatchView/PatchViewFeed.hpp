// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "App/AirPlay/AirPlayTargetsModel.hpp"
#include "App/PatchModel/ElementRef.hpp"
#include "App/PatchModel/PatchChange.hpp"
#include "Foundation/Signal.hpp"
#include "Foundation/Subscription.hpp"
#include "UI/PatchView/PatchSnapshot.hpp"

namespace fw {

class GraphStore;

/// Which elements of a patch one change of its store touches, so that each view redraws only what
/// shows them. It tells two things apart: elements that came, went or moved, for which a scene places
/// its items again, and elements whose values changed, which the items showing them update in place.
/// Sources, outputs (every sink, the own device's too), chains, lanes, link groups and routes are named.
struct ViewChange {
    using Kind = ElementRef::Kind;

    std::set<ElementRef> added;
    std::set<ElementRef> removed;
    /// Elements whose own values changed, or what they show of others (a chain, of its sources).
    std::set<ElementRef> updated;
    /// Elements that stayed but stand elsewhere: in their list, in another chain or link group, in
    /// another column of the card grid; a link group whose members changed or that folded or unfolded.
    std::set<ElementRef> moved;
    /// Kinds every element of which reads values that changed (devices present, running, hardware).
    std::set<Kind> everyOf;

    /// Some element of the kind came, went or moved: a scene places its items again.
    bool rearranged(Kind kind) const;
    /// The values of some element of the kind changed, or those every element of it reads.
    bool revalued(Kind kind) const;
    /// An element the change names as updated or whose kind it touches as a whole.
    bool touches(const ElementRef& element) const;
    /// Some element of the kind came, went, moved or changed.
    bool names(Kind kind) const;
    /// names(), or every element of the kind is touched.
    bool touchesAny(Kind kind) const;
    bool empty() const;
};

/// The one view of a patch store's changes that every view of the patch binds to: each change of the
/// store, told as the elements it touches, and the patch as it is now. The window that shows a patch
/// makes one and hands it to every view of it.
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
    /// The patch now, taken again after each change before the views hear of it. A snapshot read while
    /// a change is told stays valid until the telling ends, even when a view's answer changes the patch.
    const PatchSnapshot& snapshot() const noexcept { return *snapshot_; }
    Signal<const ViewChange&> changed;
    /// Counts the store's changes: an edit that leaves it as it was changed nothing.
    std::uint64_t revision() const noexcept { return revision_; }

    /// The elements one change of the store touches, told from the patch before and after it.
    static ViewChange viewOf(const PatchChange& change, const PatchSnapshot& before, const PatchSnapshot& after);

private:
    /// Takes the patch again and tells the views what the change, or the discovery, touched.
    void tell(const PatchChange& change);

    GraphStore& store_;
    std::shared_ptr<const PatchSnapshot> snapshot_;
    /// Snapshots replaced while a change was being told, kept until the telling ends.
    std::vector<std::shared_ptr<const PatchSnapshot>> retired_;
    int telling_ = 0;
    std::uint64_t revision_ = 0;
    Subscription changes_;
    Subscription airPlayChanges_;
};

}  // namespace fw
