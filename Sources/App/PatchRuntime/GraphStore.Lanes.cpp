// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/PatchRuntime/GraphStore.hpp"

#include <algorithm>
#include <set>

#include "App/PatchModel/EditRanges.hpp"
#include "App/Shell/AppSoundFeedback.hpp"

namespace fw {

// Carries out changes to the patch's cables and lanes. `Routing` works out a rewiring from the
// document, and `rewire` applies it, brings the lane cables into step and plays its sound. An
// empty rewiring gives false and touches nothing, and the lane and chain setters then skip their
// ending. Chain changes end with `structuralEnding`, lane placements with `matrixEnding`.
bool GraphStore::rewire(const Routing::Rewiring& rewiring) {
    if (rewiring.empty()) return false;
    auto scope = edit();
    Routing::apply(scope, rewiring);
    // The lane rule's cables follow at once, so that the endings hand the engine what the edit made.
    scope.keepLaneCablesInStep();
    switch (rewiring.sound) {
        case Routing::Rewiring::Sound::connected: services_.sounds.play(AppSoundFeedback::Event::cableConnected); break;
        case Routing::Rewiring::Sound::disconnected:
            services_.sounds.play(AppSoundFeedback::Event::cableDisconnected);
            break;
        case Routing::Rewiring::Sound::none: break;
    }
    return true;
}

void GraphStore::setSourceChain(const std::string& sourceUID, const std::optional<UUID>& chainID) {
    const auto scope = edit();
    // The ending belongs to the caller, not to `rewire`, because it depends on the kind of edit.
    if (rewire(Routing::setSourceChain(document_, sourceUID, chainID))) structuralEnding();
}

void GraphStore::weaveChain(const UUID& chainID, int lane) {
    const auto scope = edit();
    if (rewire(Routing::weaveChain(document_, chainID, lane))) structuralEnding();
}

void GraphStore::setSourceLane(const std::string& sourceUID, std::optional<int> lane) {
    const auto scope = edit();
    placedInLane(Routing::setSourceLane(document_, sourceUID, lane));
}

void GraphStore::setSinkLane(const std::string& sinkUID, std::optional<int> lane) {
    const auto scope = edit();
    placedInLane(Routing::setSinkLane(document_, sinkUID, lane));
}

bool GraphStore::placeCard(const ElementRef& card, int column) {
    // Refused before an edit scope is opened.
    if (column > EditRanges::maxColumn) return false;
    const auto scope = edit();
    const auto placed = Routing::placeCard(document_, card, column);
    // No rewiring means the card may not go there. An empty one is different: nothing changes, yet
    // the placement counts as accepted.
    if (!placed) return false;
    placedInLane(*placed);
    return true;
}

void GraphStore::placedInLane(const Routing::Rewiring& rewiring) {
    // Route ids are noted before the change, since comparing counts would miss a swap: from r1, r2
    // to r1, r3 the number is the same, but r3 is a new cable.
    std::set<UUID> before;
    for (const auto& r : document_.routes()) before.insert(r.id);
    if (!rewire(rewiring)) return;
    // A card that took a lane brings the lane's cable with it.
    const bool cabled = std::any_of(document_.routes().begin(), document_.routes().end(),
                                    [&](const RouteConfig& r) { return !before.contains(r.id); });
    // Comes in addition to the sound the rewiring itself asks for.
    if (cabled) services_.sounds.play(AppSoundFeedback::Event::cableConnected);
    matrixEnding();
}

}  // namespace fw
