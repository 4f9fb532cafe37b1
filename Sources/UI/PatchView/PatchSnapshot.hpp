// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "App/PatchModel/ElementRef.hpp"
#include "App/PatchModel/PatchEndpoint.hpp"
#include "App/PatchModel/RouteConfig.hpp"
#include "Foundation/UUID.hpp"
#include "UI/PatchView/PortRef.hpp"

namespace fw {

class GraphStore;

/// What the views of a patch read of it, taken from its store in one go: the lists, whether it runs,
/// which input devices are present, and the lanes' state. The cable list, the highlighting and the
/// card grid are functions of it, so they are tested without a store.
struct PatchSnapshot {
    struct Chain {
        UUID id;
        std::string name;

        friend bool operator==(const Chain&, const Chain&) = default;
    };

    UUID id;
    std::vector<PatchEndpoint> sources;
    /// Always holds the own device's sink in a real patch.
    std::vector<PatchEndpoint> sinks;
    std::vector<Chain> chains;
    std::vector<RouteConfig> routes;
    bool running = false;
    /// Input channels of every input device present, by uid.
    std::map<std::string, int, std::less<>> inputChannels;
    /// Lanes an audible route feeds (from no lane, not muted, gain above 0.001).
    std::set<int> fedPairs;
    /// Lanes muted on the own device.
    std::set<int> mutedPairs;
    /// The own device's lane names, custom or default, for its lanes in use (at least one).
    std::vector<std::string> pairNames;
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
