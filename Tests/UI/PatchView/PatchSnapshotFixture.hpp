// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <string>

#include "App/PatchModel/PatchDocument.hpp"
#include "App/PatchModel/Routing.hpp"
#include "UI/PatchView/PatchSnapshot.hpp"

namespace fw::test {

/// A patch as the graph's rules read it, built up in a test line by line.
struct PatchSnapshotBuilder {
    // Open to the tests, which set fields such as fedPairs or running directly. The methods append
    // to it, most returning the builder for chaining or a reference to the new entry for
    // adjusting.
    PatchSnapshot patch;

    PatchSnapshotBuilder() {
        // Fixed, so it is the same in every run, unlike the random chain ids.
        patch.id = UUID::fromString("0A1B2C3D-0000-4000-8000-000000000001").value();
        // The own device comes first, so sinks added by a test start at index 1. Its two pairs
        // match the two names below.
        patch.sinks.push_back(PatchEndpoint{.uid = patch.ownUID(), .pairCount = 2});
        patch.pairNames = {"Kanal 1 & 2", "Kanal 3 & 4"};
    }

    PatchSnapshotBuilder& source(std::string uid, PatchEndpoint::Kind kind = PatchEndpoint::Kind::device) {
        patch.sources.push_back(PatchEndpoint{.uid = std::move(uid), .kind = kind});
        return *this;
    }
    PatchSnapshotBuilder& device(const std::string& uid, int inputChannels) {
        patch.inputChannels[uid] = inputChannels;
        return *this;
    }
    PatchSnapshotBuilder& sink(std::string uid, std::optional<std::string> name = std::nullopt) {
        patch.sinks.push_back(PatchEndpoint{.uid = std::move(uid), .displayName = std::move(name)});
        return *this;
    }
    PatchSnapshotBuilder& chain(std::string name) {
        patch.chains.push_back({UUID::random(), std::move(name)});
        return *this;
    }
    /// A route "both" at gain 1 from a source, chain or lane (given by `from`).
    RouteConfig& route(std::optional<std::string> fromSource, std::optional<UUID> fromChain, std::optional<int> fromPair,
                       std::string to, int toPair = 0) {
        // The caller names one origin and leaves the other two empty.
        RouteConfig r;
        r.fromSource = std::move(fromSource);
        r.fromChain = fromChain;
        r.fromPair = fromPair;
        r.toUID = std::move(to);
        r.toPair = toPair;
        patch.routes.push_back(std::move(r));
        // Points into the vector, so use it before the next route is added, which may move the
        // entries.
        return patch.routes.back();
    }
    RouteConfig& sourceRoute(const std::string& source, std::string to, int toPair = 0) {
        return route(source, std::nullopt, std::nullopt, std::move(to), toPair);
    }
    RouteConfig& chainRoute(int chain, std::string to, int toPair = 0) {
        // The chain must have been added before; at() throws for an unknown index.
        return route(std::nullopt, patch.chains.at(static_cast<std::size_t>(chain)).id, std::nullopt, std::move(to), toPair);
    }
    RouteConfig& laneRoute(int pair, std::string to) { return route(std::nullopt, std::nullopt, pair, std::move(to)); }
    PatchEndpoint& sourceAt(const std::string& uid) {
        for (auto& s : patch.sources)
            if (s.uid == uid) return s;
        // A mistyped uid fails the test here instead of changing nothing.
        throw std::out_of_range(uid);
    }
    std::string own() const { return patch.ownUID(); }
    /// What the routes play, as the store hands it to its engine and to the snapshot.
    PatchSnapshotBuilder& planned() {
        // Call this last: the plan is worked out from a copy of the sources, sinks, routes, link
        // groups and chains as they are now, and later changes to the patch do not reach it.
        PatchConfig config{.id = patch.id, .sources = patch.sources, .sinks = patch.sinks, .routes = patch.routes,
                           .routesMigrated = true, .laneRoutesMigrated = true, .linkGroups = patch.linkGroups};
        for (const auto& chain : patch.chains) config.chains.push_back(PatchConfig::Chain{.id = chain.id, .name = chain.name});
        const PatchDocument document(config);
        patch.plan = Routing::plan(document);
        return *this;
    }
};

}  // namespace fw::test
