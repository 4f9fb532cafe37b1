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

    /// The items of one list that came, went or were edited, by their uid or id. An item that comes and
    /// goes within one edit is in none of the three; one that goes and comes back was edited.
    template <typename Key>
    struct Items {
        std::set<Key> added;
        std::set<Key> removed;
        std::set<Key> updated;

        bool empty() const noexcept { return added.empty() && removed.empty() && updated.empty(); }
        void add(const Key& key);
        void remove(const Key& key);
        void update(const Key& key);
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
