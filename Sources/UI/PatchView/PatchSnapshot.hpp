// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "App/PatchModel/CardColumns.hpp"
#include "App/PatchModel/ElementRef.hpp"
#include "App/PatchModel/LinkGroup.hpp"
#include "App/PatchModel/PatchEndpoint.hpp"
#include "App/PatchModel/RouteConfig.hpp"
#include "App/PatchModel/Routing.hpp"
#include "App/PatchRuntime/PatchHardware.hpp"
#include "FerrowaveCore/AirPlay/AirPlaySinkFeeder.hpp"
#include "Foundation/UUID.hpp"
#include "UI/PatchView/PortRef.hpp"

namespace fw {

class GraphStore;
class HardwareDSPStatusModel;

/// What the views of a patch read of it, taken from its store in one go: the lists, the link groups and
/// their folding, the chains with their effects, the devices and hardware controls, whether it runs, and
/// the lanes' state. The views' rules are functions of it, so they are tested without a store.
struct PatchSnapshot {
    /// One effect of a chain as the views show it.
    struct Slot {
        UUID id;
        std::string name;
        bool enabled = true;
        std::optional<std::string> curatedID;
        bool loadFailed = false;

        friend bool operator==(const Slot&, const Slot&) = default;
    };
    struct Chain {
        UUID id;
        std::string name;
        bool enabled = true;
        float gain = 1.0f;
        std::vector<Slot> slots;

        friend bool operator==(const Chain&, const Chain&) = default;
    };
    /// The echo cancellation of a device source whose switch is on.
    struct Echo {
        /// The reference output carries the microphone itself.
        bool wouldCancelVoice = false;
        /// The running engine cancels on this microphone.
        bool active = false;

        friend bool operator==(const Echo&, const Echo&) = default;
    };

    UUID id;
    std::string name;
    std::vector<PatchEndpoint> sources;
    /// Always holds the own device's sink in a real patch.
    std::vector<PatchEndpoint> sinks;
    std::vector<Chain> chains;
    std::vector<RouteConfig> routes;
    /// What the routes play, by their index in `routes`: the engine is handed the same.
    Routing::Plan plan;
    std::vector<LinkGroup> linkGroups;
    /// Groups folded into one line or card (view state, not stored).
    std::set<UUID> collapsedLinkGroups;
    /// The card grid's stored columns, with the column each source, chain and output card stands in as
    /// the store places it (a card in a lane stands in its lane's column).
    CardColumns cardColumns;
    bool running = false;
    bool micDenied = false;
    /// Input channels of every input device present, by uid.
    std::map<std::string, int, std::less<>> inputChannels;
    /// Lanes an audible route that plays feeds (from no lane, not muted, gain above 0.001).
    std::set<int> fedPairs;
    /// Lanes muted on the own device.
    std::set<int> mutedPairs;
    /// The own device's lane names, custom or default, for its lanes in use (at least one).
    std::vector<std::string> pairNames;
    /// The devices and programs present and the hardware controls of the patch's devices.
    PatchHardware hardware;
    /// The hardware-DSP model of each source whose microphone has one.
    std::map<std::string, std::shared_ptr<HardwareDSPStatusModel>, std::less<>> hardwareDSPModels;
    /// What each AirPlay sink's speaker is doing, as its card and inspector say it.
    std::map<std::string, std::string, std::less<>> airPlayStatus;
    /// What each AirPlay sink's speaker last reported; none before its first report.
    std::map<std::string, AirPlaySinkFeeder::State, std::less<>> airPlayStates;
    /// The system's default output: the echo reference of a source that names none. Only while some
    /// device source cancels its echo.
    std::optional<std::string> defaultOutputUID;
    /// Device sources with echo cancellation on, by uid.
    std::map<std::string, Echo, std::less<>> echo;
    /// The AirPlay outputs whose receivers the discovery lists now, by uid.
    std::set<std::string, std::less<>> presentAirPlay;

    /// The store's state now. Thread: main queue.
    static PatchSnapshot of(const GraphStore& store);
    /// The store's AirPlay outputs whose receivers the discovery lists now. Thread: main queue.
    static std::set<std::string, std::less<>> presentAirPlayOf(const GraphStore& store);

    /// "FW-" + the id in upper case: the uid of the patch's own device and its sink.
    std::string ownUID() const;
    /// The own device's sink, if the patch has it.
    const PatchEndpoint* ownSink() const;
    /// The own device's lanes in use: its pair count, at least 1 (1 without the sink).
    int ownPairCount() const;
    /// The sinks that get an output card: all but the own device's, in store order. "out<j>" indexes them.
    std::vector<const PatchEndpoint*> visibleSinks() const;
    std::optional<int> visibleSinkIndex(const std::string& uid) const;
    std::optional<int> sourceIndex(const std::string& uid) const;
    std::optional<int> chainIndex(const UUID& id) const;

    // --- Lookups: the first element with the id, or null ------------------------------------------------

    const PatchEndpoint* source(std::string_view uid) const;
    const PatchEndpoint* sink(std::string_view uid) const;
    const Chain* chain(const UUID& id) const;
    const RouteConfig* route(const UUID& id) const;
    const LinkGroup* linkGroup(const UUID& id) const;
    /// The first group that lists the uid among its members.
    const LinkGroup* groupOf(std::string_view uid) const;
    const AudioDevice* inputDevice(std::string_view uid) const { return hardware.inputDevice(uid); }
    const AudioDevice* outputDevice(std::string_view uid) const { return hardware.outputDevice(uid); }
    /// The hardware-DSP model of the source, or null.
    std::shared_ptr<HardwareDSPStatusModel> hardwareDSPModel(std::string_view uid) const;

    /// An output's mix gain: the louder of its two channels; 1 for an output the patch lacks.
    float sinkMixGain(std::string_view uid) const;

    // --- Channel pairs of a sink ------------------------------------------------------------------------

    /// The pair's custom name without white space around it, else "Kanal 2p+1 & 2p+2".
    std::string pairName(std::string_view sinkUID, int pair) const;
    bool hasCustomPairName(std::string_view sinkUID, int pair) const;
    float pairGain(std::string_view sinkUID, int pair) const;
    bool isPairMuted(std::string_view sinkUID, int pair) const;

    /// Where the element stands in its list as the cable layer counts: sources and chains in store
    /// order, outputs among the visible sinks, a lane at its pair. Nothing for an element the patch
    /// lacks, for groups and for routes.
    std::optional<int> indexOf(const ElementRef& element) const;
    /// The element at `index` of the kind's list as indexOf() counts; any lane number is a lane.
    std::optional<ElementRef> elementAt(ElementRef::Kind kind, int index) const;
    /// The cable layer's name of a port of the patch ("src0.out"); nothing when the patch lacks it.
    std::optional<std::string> key(const PortRef& port) const;
    /// The port a cable-layer name stands for; nothing for a name that is none or names no element.
    std::optional<PortRef> port(std::string_view key) const;
};

}  // namespace fw
