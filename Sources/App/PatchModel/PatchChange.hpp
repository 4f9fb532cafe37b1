// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <bitset>
#include <cstddef>
#include <initializer_list>
#include <set>
#include <string>

#include "Foundation/UUID.hpp"

namespace fw {

/// What one committed edit of a patch changed: which of its published properties, and for the lists
/// whose items have an identity, which items came, went or were edited. A view redraws what it names;
/// an edit that changed nothing gives no change at all.
struct PatchChange {
    /// A published property of the patch store: the stored patch, then its devices and hardware, then
    /// its status.
    enum class Property : std::size_t {
        name,
        sources,
        sinks,
        chains,
        routes,
        linkGroups,
        collapsedLinkGroups,
        outputGain,
        outputMuted,
        bypassed,
        iconName,
        colorKey,
        cardColumns,
        inputs,
        outputs,
        availableProcesses,
        outputControls,
        inputControls,
        hardwareDSPModels,
        activeTapBundleIDs,
        excludedSourceUIDs,
        runningAppBundleIDs,
        availableUnits,
        airPlayStates,
        running,
        warning,
        sampleRateFixTarget,
        errorMessage,
        micDenied,
    };
    static constexpr std::size_t propertyCount = static_cast<std::size_t>(Property::micDenied) + 1;

    /// The items of one list that came, went, were edited or moved, by their uid or id. An item that
    /// comes and goes within one edit is in none of them; one that goes and comes back was edited.
    /// `moved` names the fewest items that stayed whose taking out and putting back elsewhere gives the
    /// new order; the places others shift to as items come and go are no move. The steps of one edit
    /// add up: an item moved and moved back within it may still be named.
    template <typename Key>
    struct Items {
        std::set<Key> added;
        std::set<Key> removed;
        std::set<Key> updated;
        std::set<Key> moved;

        bool empty() const noexcept { return added.empty() && removed.empty() && updated.empty() && moved.empty(); }
        /// Items came, went or moved: the list's order is not what it was.
        bool reordered() const noexcept { return !added.empty() || !removed.empty() || !moved.empty(); }
        void add(const Key& key);
        void remove(const Key& key);
        void update(const Key& key);
        void move(const Key& key);
        friend bool operator==(const Items&, const Items&) = default;
    };

    std::bitset<propertyCount> properties;
    Items<std::string> sources;
    Items<std::string> sinks;
    Items<UUID> chains;
    /// Filter slots, in whichever chain.
    Items<UUID> slots;
    Items<UUID> routes;
    Items<UUID> linkGroups;
    /// Sink uids whose output controls, and source uids whose input controls, changed.
    std::set<std::string> outputControls;
    std::set<std::string> inputControls;

    bool contains(Property property) const { return properties.test(static_cast<std::size_t>(property)); }
    void mark(Property property) { properties.set(static_cast<std::size_t>(property)); }
    bool empty() const noexcept { return properties.none(); }

    /// A change naming exactly these properties and nothing else (for comparisons in tests and views).
    static PatchChange of(std::initializer_list<Property> properties);

    friend bool operator==(const PatchChange&, const PatchChange&) = default;
};

extern template struct PatchChange::Items<std::string>;
extern template struct PatchChange::Items<UUID>;

}  // namespace fw
