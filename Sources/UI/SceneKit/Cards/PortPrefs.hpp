// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "UI/SceneKit/GraphGeometry.hpp"

namespace fw {

/// Port points and card zones by id, in one coordinate space.
using PortPoints = std::map<std::string, GraphPoint, std::less<>>;
using CardZones = std::map<std::string, GraphRect, std::less<>>;

/// What the cards tell the cable layer about their ports, in the scene's coordinates: a point per port
/// id, and their bounds as zones keyed by the ids of the ports they carry (a card registers its bounds
/// once under each). Zones whose id begins "pair" are lane feet.
struct PortPrefs {
    PortPoints points;
    CardZones zones;
    /// The fork gap given with each port; carried along, read by nothing yet.
    std::map<std::string, double, std::less<>> forkGaps;

    /// A fresh value with one port at `centre`.
    static PortPrefs port(const std::string& id, GraphPoint centre, double forkGap);
    /// Adds the bounds of a card or container as the zone `id`; no id adds nothing.
    void addZone(const std::optional<std::string>& id, const GraphRect& bounds);
    /// Adds one point for several port ids (a container whose members' cables all leave from it).
    void addPorts(std::span<const std::string> ids, GraphPoint centre, double forkGap);
    void addZones(std::span<const std::string> ids, const GraphRect& bounds);

    /// Merges what a later sibling publishes: its entries win where both hold a key.
    void merge(const PortPrefs& next);

    friend bool operator==(const PortPrefs&, const PortPrefs&) = default;
};

/// One card (or container) of the graph, as the cable layer sees it. Card items implement it; the graph
/// pane collects them in drawing order, so a later card's ports win.
class PortPublisher {
public:
    virtual ~PortPublisher() = default;
    /// Adds this card's port points and zones, in scene coordinates, to `prefs`.
    virtual void publishPorts(PortPrefs& prefs) const = 0;
};

/// The merged ports of all publishers, in their order.
PortPrefs collectPorts(std::span<const PortPublisher* const> publishers);

}  // namespace fw
