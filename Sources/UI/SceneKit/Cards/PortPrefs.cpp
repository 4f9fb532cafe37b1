// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SceneKit/Cards/PortPrefs.hpp"

namespace fw {

// Gathers port points, zones and fork gaps in maps keyed by id, where a later write replaces an
// earlier one. collectPorts() lets each publisher fill its own value and merges it over the result
// so far, so the order of the publishers decides which entry stays.
PortPrefs PortPrefs::port(const std::string& id, GraphPoint centre, double forkGap) {
    PortPrefs prefs;
    prefs.points[id] = centre;
    prefs.forkGaps[id] = forkGap;
    return prefs;
}

void PortPrefs::addZone(const std::optional<std::string>& id, const GraphRect& bounds) {
    if (id) zones[*id] = bounds;
}

void PortPrefs::addPorts(std::span<const std::string> ids, GraphPoint centre, double forkGap) {
    for (const auto& id : ids) {
        points[id] = centre;
        forkGaps[id] = forkGap;
    }
}

void PortPrefs::addZones(std::span<const std::string> ids, const GraphRect& bounds) {
    for (const auto& id : ids) zones[id] = bounds;
}

void PortPrefs::merge(const PortPrefs& next) {
    for (const auto& [id, point] : next.points) points[id] = point;
    for (const auto& [id, zone] : next.zones) zones[id] = zone;
    for (const auto& [id, gap] : next.forkGaps) forkGaps[id] = gap;
}

PortPrefs collectPorts(std::span<const PortPublisher* const> publishers) {
    PortPrefs merged;
    for (const PortPublisher* publisher : publishers) {
        // Starts empty for each publisher, so none sees or clears what earlier ones added.
        PortPrefs own;
        publisher->publishPorts(own);
        merged.merge(own);
    }
    return merged;
}

}  // namespace fw
