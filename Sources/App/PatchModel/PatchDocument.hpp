// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "App/PatchModel/CardColumns.hpp"
#include "App/PatchModel/FilterChain.hpp"
#include "App/PatchModel/LinkGroup.hpp"
#include "App/PatchModel/PatchChange.hpp"
#include "App/PatchModel/PatchConfig.hpp"
#include "App/PatchModel/PatchEndpoint.hpp"
#include "App/PatchModel/RouteConfig.hpp"
#include "Foundation/Signal.hpp"
#include "Foundation/UUID.hpp"

namespace fw {

/// The description of one patch as the user edits it: its sources, sinks, chains, routes and link
/// groups, its output gain and mute, its look, and the stored flags of its migrations. It knows the scene
/// topology and the stored form, and nothing of engines or devices; what routes and lanes may become is
/// decided by the Routing rules alone, and every edit ends with the lane rule's cables in step with the
/// cards' lanes (Routing::laneCablesInStep()).
///
/// It is read through const getters and changed only through an `Edit`. Edits nest; when the outermost
/// one ends, `changed` tells once what the whole edit changed, and nothing when it changed nothing. The
/// patch store opens one edit per operation and marks what its own runtime state changed in it, so one
/// gesture of the user gives one change.
/// Thread: main queue.
class PatchDocument {
public:
    class Edit;

    /// Where a slot is: its chain's and its own position.
    struct SlotPosition {
        std::size_t chain;
        std::size_t slot;
        friend bool operator==(const SlotPosition&, const SlotPosition&) = default;
    };

    /// A new patch with the own device's sink; `voiceChain` gives it the chain "Stimme" (high-pass,
    /// voice isolation, units still to load). Lane routes count as migrated.
    PatchDocument(UUID id, std::string name, bool voiceChain);
    /// A stored patch with every load-time migration: legacy filters become a chain "Filter", loopback
    /// sinks that are also sources are dropped, an unknown icon or colour takes the default, the own
    /// device sink is re-enabled or appended, stored lanes become routes once, and the lanes are settled as
    /// they play (Routing::settled()). Every value is brought into range first (StoredRanges).
    explicit PatchDocument(const PatchConfig& config);
    PatchDocument(const PatchDocument&) = delete;
    PatchDocument& operator=(const PatchDocument&) = delete;

    /// After the outermost edit that changed something.
    Signal<const PatchChange&> changed;

    // --- The stored patch ----------------------------------------------------------------------------

    const UUID& id() const noexcept { return id_; }
    /// "FW-" + the id: the uid of the patch's own virtual device and of its sink.
    std::string ownDeviceUID() const;
    const std::string& name() const noexcept { return name_; }
    const std::vector<PatchEndpoint>& sources() const noexcept { return sources_; }
    /// Always holds the own device sink.
    const std::vector<PatchEndpoint>& sinks() const noexcept { return sinks_; }
    const std::vector<FilterChain>& chains() const noexcept { return chains_; }
    const std::vector<RouteConfig>& routes() const noexcept { return routes_; }
    const std::vector<LinkGroup>& linkGroups() const noexcept { return linkGroups_; }
    /// View state, not stored.
    const std::set<UUID>& collapsedLinkGroups() const noexcept { return collapsedLinkGroups_; }
    float outputGain() const noexcept { return outputGain_; }
    bool outputMuted() const noexcept { return outputMuted_; }
    /// Every filter of the patch bypassed; not stored.
    bool isBypassed() const noexcept { return isBypassed_; }
    /// Symbol name of the patch's icon; "waveform" by default.
    const std::string& iconName() const noexcept { return iconName_; }
    /// A DeviceThemeColor raw value; "teal" by default.
    const std::string& colorKey() const noexcept { return colorKey_; }
    bool routesMigrated() const noexcept { return routesMigrated_; }
    bool laneRoutesMigrated() const noexcept { return laneRoutesMigrated_; }
    /// Sinks an exclusive output switched off, to switch on again.
    const std::optional<std::vector<std::string>>& exclusiveRestoreUIDs() const noexcept {
        return exclusiveRestoreUIDs_;
    }
    /// The columns the user gave the cards of the flow graph, by card key (CardGrid).
    const CardColumns& cardColumns() const noexcept { return cardColumns_; }

    // --- Lookups (PatchDocument.Queries.cpp) -----------------------------------------------------------

    /// The first source (sink, route, group) with the uid or id, or null.
    const PatchEndpoint* source(std::string_view uid) const;
    const PatchEndpoint* sink(std::string_view uid) const;
    const RouteConfig* route(const UUID& routeID) const;
    const LinkGroup* linkGroupWithID(const UUID& groupID) const;
    std::optional<int> chainIndex(const UUID& chainID) const;
    /// The first slot with the id, chains and slots in order.
    std::optional<SlotPosition> slotIndex(const UUID& slotID) const;
    /// The first link group, of either kind, whose members include the uid.
    std::optional<LinkGroup> linkGroup(std::string_view uid) const;
    /// Every slot of every chain, in order.
    std::vector<FilterSlot> allFilterSlots() const;
    /// How many pairs a route to the sink may name (0…n−1): its pair count, within 1…8; 8 for a uid that
    /// names no sink of the patch. The own device's sink: its lanes.
    int pairCount(std::string_view sinkUID) const;
    /// The sink's gain of the pair; 1 beyond its list or for no such sink.
    float pairGain(std::string_view sinkUID, int pair) const;
    bool isPairMuted(std::string_view sinkUID, int pair) const;
    bool hasCustomPairName(const std::string& sinkUID, int pair) const;
    /// Some audible route that plays (not muted, gain above 0.001, not from a lane) feeds the own device's
    /// pair.
    bool pairIsFed(int pair) const;

    /// Every device source, enabled or not, sorted by uid: the order of an engine's device inputs.
    std::vector<std::string> engineSourceUIDs() const;
    /// Empty unless some sink is enabled and connected; then every connected sink, in sink order.
    std::vector<std::string> engineSinkUIDs() const;
    /// The program sources (single programs and system audio), in source order, enabled or not.
    std::vector<PatchEndpoint> engineAppSources() const;

    /// The members of the source link group that lists the uid, in their order; else the uid alone.
    std::vector<std::string> routingSiblings(const std::string& sourceUID) const;
    /// Whether `candidate` goes together with the removed route `removed`: a direct route of one of
    /// the removed source route's routing siblings to the same pair, from the same lane (if any).
    bool removedWith(const RouteConfig& removed, const RouteConfig& candidate) const;
    /// A route nobody edited: both channels "both", gain exactly 1, not muted. Only those are ever
    /// removed automatically.
    static bool isUntouched(const RouteConfig& route);

    /// What only a rebuild of an engine can change, as one line per element: the engine's sources,
    /// programs and outputs, each source's chain and echo cancelling, each sink's cable and pair count,
    /// each chain's slots, each route's ends. Equal lists mean a scene can be taken over live.
    std::vector<std::string> sceneTopology() const;
    /// The stored form: each slot with its unit's current state, legacy filters empty, `running` as given.
    PatchConfig snapshot(bool running) const;
    /// The state to store for a slot: its loaded unit's full state as a binary property list, else the
    /// state it was restored with (none for neither).
    static std::optional<std::vector<std::uint8_t>> filterState(const FilterSlot& slot);
    /// The configuration's sinks without each one that is also a source and names a loopback device
    /// ("Ferrowave", case-sensitive, or "BlackHole", any case): it would feed the patch back into itself.
    static std::vector<PatchEndpoint> loopbackSafeSinks(const PatchConfig& config);
    /// Whether the device plays back what is sent to it as an input: a uid containing "Ferrowave",
    /// beginning "FW-" or containing "BlackHole" in any case.
    static bool isLoopbackDevice(std::string_view uid);

private:
    friend class Edit;
    struct InRange {};

    /// The stored patch, its values already in range.
    PatchDocument(const PatchConfig& config, InRange);

    /// The own device's sink in `sinks`, switched on and plugged in; appended with `pairs` pairs when
    /// missing.
    void ensureOwnDeviceSink(std::vector<PatchEndpoint>& sinks, int pairs = 1) const;
    /// How many pairs of the own device the stored routes and lanes of `config` reach, 1 at least.
    int ownPairsReached(const PatchConfig& config) const;
    void migrateLaneRoutes();
    void commit();

    UUID id_;
    std::string name_;
    std::vector<PatchEndpoint> sources_;
    std::vector<PatchEndpoint> sinks_;
    std::vector<FilterChain> chains_;
    std::vector<RouteConfig> routes_;
    std::vector<LinkGroup> linkGroups_;
    std::set<UUID> collapsedLinkGroups_;
    float outputGain_ = 1.0f;
    bool outputMuted_ = false;
    bool isBypassed_ = false;
    std::string iconName_ = "waveform";
    std::string colorKey_ = "teal";
    bool routesMigrated_ = false;
    bool laneRoutesMigrated_ = false;
    std::optional<std::vector<std::string>> exclusiveRestoreUIDs_;
    CardColumns cardColumns_;

    int openEdits_ = 0;
    PatchChange pending_;
    /// The open edit changed what the lane rule's cables follow: the routes, a card's uid, lane or chain, the
    /// lists' members, the chains, the own device's pair count.
    bool pendingLanes_ = false;
};

/// One edit of a patch document: every change goes through one, and the outermost edit's end commits
/// them as one `PatchChange`. An assignment of what the document holds already changes nothing.
/// Cheap to open: helpers open their own inside the operation's edit.
class PatchDocument::Edit {
public:
    explicit Edit(PatchDocument& document) noexcept;
    ~Edit();
    Edit(const Edit&) = delete;
    Edit& operator=(const Edit&) = delete;

    PatchDocument& document() noexcept { return document_; }

    void setName(std::string name);
    void setSources(std::vector<PatchEndpoint> sources);
    void setSinks(std::vector<PatchEndpoint> sinks);
    /// The source (sink) at `index` replaced by `endpoint`, as setSources() with the list so changed
    /// would; an edit of one endpoint under its own uid neither copies nor compares the others.
    void setSource(std::size_t index, PatchEndpoint endpoint);
    void setSink(std::size_t index, PatchEndpoint endpoint);
    void setChains(std::vector<FilterChain> chains);
    void setRoutes(std::vector<RouteConfig> routes);
    void setLinkGroups(std::vector<LinkGroup> groups);
    void setCollapsedLinkGroups(std::set<UUID> ids);
    void setOutputGain(float gain);
    void setOutputMuted(bool muted);
    void setBypassed(bool bypassed);
    void setIconName(std::string iconName);
    void setColorKey(std::string colorKey);
    void setCardColumns(CardColumns columns);
    /// Not published: the stored flags and the restore list of exclusive outputs.
    void setRoutesMigrated(bool migrated) { document_.routesMigrated_ = migrated; }
    void setLaneRoutesMigrated(bool migrated) { document_.laneRoutesMigrated_ = migrated; }
    void setExclusiveRestoreUIDs(std::optional<std::vector<std::string>> uids) {
        document_.exclusiveRestoreUIDs_ = std::move(uids);
    }

    /// A scenario's configuration in place of the patch's sources, sinks (made loopback-safe, the own
    /// device's sink kept), routes, link groups and exclusive restore list; the migration flags only ever
    /// become true. Chains, gain and mute are the patch store's to take over, and then the lanes to settle
    /// as they play (Routing::settled()). Values are brought into range first (StoredRanges).
    void takeOverScene(const PatchConfig& config);

    /// The lane rule's cables in step with the cards' lanes now (Routing::laneCablesInStep()); every
    /// outermost edit ends with it anyway.
    void keepLaneCablesInStep();

    /// The patch store's own state changed; committed with the document's changes.
    void mark(PatchChange::Property property) { document_.pending_.mark(property); }
    void markOutputControls(const std::string& sinkUID);
    void markInputControls(const std::string& sourceUID);

private:
    template <typename T>
    bool assign(T& field, T value, PatchChange::Property property);
    void replaceEndpoint(std::vector<PatchEndpoint>& list, PatchChange::Items<std::string>& items,
                         PatchChange::Property property, std::size_t index, PatchEndpoint endpoint);

    PatchDocument& document_;
};

}  // namespace fw
