// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "App/PatchModel/DuckBadge.hpp"
#include "App/Ducking/DuckBadgeSource.hpp"
#include "App/Ducking/DuckCoordination.hpp"
#include "App/PatchModel/DuckRule.hpp"
#include "App/PatchModel/DuckTarget.hpp"
#include "App/PatchModel/PatchEndpoint.hpp"
#include "FerrowaveCore/Ducking/DuckSidechain.hpp"
#include "Foundation/Signal.hpp"
#include "Foundation/TaskHandle.hpp"
#include "Foundation/UUID.hpp"

namespace fw {

class DuckBus;
class DuckPatch;

/// Turns the ducking rules stored on the microphones of all patches into running machinery: each
/// enabled rule with a target that still exists holds one duck-bus slot, runs one sidechain on its
/// microphone, and every patch store gets the masks of the slots that lower its sources and outputs.
/// A rule keeps its slot for as long as it is gathered, so unrelated edits never disturb a running
/// sidechain; a freed slot goes to the next new rule, lowest first.
///
/// While any rule holds a slot, a heartbeat every 3 s drops the sidechains of microphones that have
/// gone (their slot back to 1.0) and tries unavailable microphones again.
///
/// Rules are never written back: a target that no longer exists is only left out of the running state.
/// Thread: main queue for every member.
class DuckCoordinator final : public DuckCoordination, public DuckBadgeSource {
public:
    /// The patch stores in the user's order, or nothing once the device store has gone.
    using PatchList = std::function<std::optional<std::vector<DuckPatch*>>()>;

    /// The microphone that owns a slot.
    struct Owner {
        /// The patch whose source carries the rule.
        UUID storeID;
        /// The microphone endpoint's uid, which is its device's uid.
        std::string uid;
        /// For display: the endpoint's name, else its device's, else the uid.
        std::string name;

        friend bool operator==(const Owner&, const Owner&) = default;
    };

    /// What the rules lower in one patch; bit n of every mask stands for slot n.
    struct Masks {
        /// Source uid → slots that lower the source.
        std::map<std::string, std::uint64_t> sources;
        /// Slots of the rules that target the whole patch (for the patch's badge; a whole patch is
        /// lowered at its sources).
        std::uint64_t patchBadge = 0;
        /// Output uid → slots that lower the output.
        std::map<std::string, std::uint64_t> sinks;

        friend bool operator==(const Masks&, const Masks&) = default;
    };

    /// The groups of the target catalogue, in menu order.
    enum class Group { patches, outputs, sources };
    static constexpr std::array<Group, 3> allGroups = {Group::patches, Group::outputs, Group::sources};
    /// "PATCHES · VIRTUELLE GERÄTE", "AUSGÄNGE", "EINZELNE QUELLEN", localised.
    static std::string title(Group group);

    /// One thing a microphone's rule could lower, as the rule editor offers it.
    struct CatalogEntry {
        DuckTarget id;
        Group group;
        std::string label;
        std::string detail;

        friend bool operator==(const CatalogEntry&, const CatalogEntry&) = default;
    };

    using Badges = std::map<std::string, DuckBadge>;

    static constexpr std::chrono::seconds heartbeatInterval{3};

    /// The coordinator of the program, on the shared duck bus; made on first use, never released.
    static DuckCoordinator& shared();
    /// A coordinator writing `bus`, which must outlive it. Tests make their own.
    explicit DuckCoordinator(DuckBus& bus);
    /// Cancels the heartbeat and stops every sidechain (their slots back to 1.0).
    ~DuckCoordinator() override;
    DuckCoordinator(const DuckCoordinator&) = delete;
    DuckCoordinator& operator=(const DuckCoordinator&) = delete;

    /// Walks the device store's patches; null lets go. The device store sets it once it has loaded its
    /// patches and lets go before it is destroyed.
    void setDevices(DuckPatches* devices) override;
    /// Walks whatever list `devices` gives (tests, or a program without a device store).
    void setPatchList(PatchList devices) { devices_ = std::move(devices); }

    // ======================================================================================
    // Slots, sidechains and masks (DuckCoordinator.cpp)
    // ======================================================================================

    /// Recomputes everything from the current patches: gathers the enabled rules of device sources with
    /// their valid targets, releases the slots of rules no longer gathered, serves each rule (slot,
    /// sidechain, masks), hands every patch store its masks, raises `revision` when the target
    /// catalogue or the unavailable rules changed, and keeps the heartbeat going while a slot is held.
    /// An unavailable microphone is tried again only when `retryUnavailable` (the heartbeat) or when
    /// the rule's microphone changes. Nothing without a device store.
    void refresh(bool retryUnavailable) override;
    /// Places the rules anew (as refresh(false)) only when the change touched what the last placement read
    /// of the patch (its name, its endpoints' order, uids, kinds, names and rules, the device name of a
    /// rule's microphone that has no name of its own) and that now reads otherwise. A fader move, a start
    /// or a stop places nothing: the rules read neither gains nor running state.
    void patchChanged(const DuckPatch& patch, const PatchChange& change) override;

    /// Raised by 1 when the target catalogue or the set of unavailable rules changes; the rule editor
    /// redraws on it.
    int revision() const noexcept { return revision_; }
    Signal<int> revisionChanged;

    /// Rules whose microphone could not be opened, with the uid that was tried. They hold their slot
    /// but lower nothing.
    const std::map<UUID, std::string>& unavailable() const noexcept { return unavailable_; }
    /// The slot held by each rule.
    const std::map<UUID, int>& slotByRule() const noexcept { return slotByRule_; }
    /// The microphone that owns each held slot.
    const std::map<int, Owner>& ownerBySlot() const noexcept { return ownerBySlot_; }
    /// Per patch id, the masks of the last refresh; patches no rule targets have no entry.
    const std::map<UUID, Masks>& masks() const noexcept { return masks_; }
    /// The running sidechain of a rule, or null.
    const DuckSidechain* sidechain(const UUID& ruleID) const;
    /// Whether the next heartbeat is scheduled.
    bool heartbeatPending() const noexcept { return heartbeat_.isValid(); }

    // ======================================================================================
    // Services for the editors and views (DuckCoordinator.Services.cpp)
    // ======================================================================================

    /// Turns the older per-source ducking of every patch into rules of the controlling microphone: a
    /// `source` target on the microphone's rule (made from the older threshold and amount when it has
    /// none), and the older setting cleared. A setting that names no other device source of its patch,
    /// or lowers by nothing, is dropped with an info line. Each change commits through the store's
    /// mutation hook. Nothing without a device store.
    void migrateLegacy() override;
    /// Everything a microphone's rule could lower: every patch, then per patch its outputs and its
    /// sources except the microphone itself (in every patch). `ownerStore` is not consulted.
    std::vector<CatalogEntry> catalog(const UUID& ownerStore, std::string_view ownerUID) const;
    /// What of the patch is being lowered now, by how many dB and by which microphone: keyed by source
    /// uid, "sink:" + output uid and "__patch__". An element a served rule covers without lowering it
    /// has a badge of 0 dB; one no served rule covers has none. The patch stores' meters poll it.
    Badges badges(const UUID& storeID) const override;
    /// The held slots for the debug server: {"rules": [{"rule", "slot", "mic", "gain", "unavailable"}]},
    /// pretty-printed.
    std::string debugJSON() const;

    /// Test hook: the shared coordinator as the process first made it (no device store, no slots, no
    /// sidechains, no heartbeat, revision 0).
    static void forgetShared();

private:
    /// A rule as the refresh serves it: only its valid targets, and its microphone.
    struct Gathered {
        DuckRule rule;
        Owner owner;
    };
    /// What a placement read of one endpoint.
    struct SeenEndpoint {
        std::string uid;
        PatchEndpoint::Kind kind;
        std::optional<std::string> displayName;
        std::optional<DuckRule> duckRule;
        /// The device's name of a rule's microphone without a name of its own; else empty.
        std::string deviceName;
    };
    /// What a placement read of one patch.
    struct SeenPatch {
        std::string name;
        std::vector<SeenEndpoint> sources;
        std::vector<SeenEndpoint> sinks;
    };
    static SeenPatch seen(const DuckPatch& store);
    /// Whether the patch reads now as it did at the last placement.
    static bool readsAsSeen(const DuckPatch& store, const SeenPatch& seen);

    std::optional<std::vector<DuckPatch*>> patchStores() const;
    /// Whether the target still exists among `stores`; a microphone never lowers itself.
    static bool isValid(const DuckTarget& target, std::string_view ownerUID,
                        const std::vector<DuckPatch*>& stores);
    /// The lowest slot no owner holds.
    std::optional<int> freeSlot() const;
    /// Stops the rule's sidechain and forgets everything of it; its slot reads 1.0 again.
    void release(const UUID& ruleID, int slot);
    /// Slot, sidechain and masks of one gathered rule; false when it lowers nothing this time.
    bool serve(const Gathered& gathered, bool retryUnavailable);
    void addMasks(std::map<UUID, Masks>& next, const Gathered& gathered, int slot,
                  const std::vector<DuckPatch*>& stores) const;
    void scheduleHeartbeat();
    void beat();
    /// What the rule editor's menu shows: ids, names and endpoints of every patch, in order.
    static std::vector<std::string> catalogPrint(const std::vector<DuckPatch*>& stores);
    DuckBadge badge(std::uint64_t mask) const;
    void forgetEverything();

    DuckBus& bus_;
    PatchList devices_;
    std::map<UUID, int> slotByRule_;
    std::map<int, Owner> ownerBySlot_;
    std::map<UUID, std::unique_ptr<DuckSidechain>> sidechains_;
    std::map<UUID, DuckSidechain::Params> params_;
    std::map<UUID, std::string> unavailable_;
    std::map<UUID, Masks> masks_;
    /// Per patch id, what the last placement read.
    std::map<UUID, SeenPatch> seen_;
    int revision_ = 0;
    std::vector<std::string> lastCatalogPrint_;
    TaskHandle heartbeat_;
    /// Expires with the coordinator; the heartbeat holds it weakly.
    std::shared_ptr<const void> alive_ = std::make_shared<int>(0);
};

}  // namespace fw
