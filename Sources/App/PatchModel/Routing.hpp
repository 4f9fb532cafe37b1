// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "App/PatchModel/CardColumns.hpp"
#include "App/PatchModel/ElementRef.hpp"
#include "App/PatchModel/PatchDocument.hpp"
#include "App/PatchModel/PatchEndpoint.hpp"
#include "App/PatchModel/RouteConfig.hpp"
#include "Foundation/UUID.hpp"

namespace fw {

/// The one writer of a patch's routes and lanes, and the one reader of what they play.
///
/// What the user sets is kept as it was set: the cables the user drew or edited, the routes an added
/// source, output or chain was given, the lanes the user put cards into, chains, groups and pair counts.
/// What a rule makes of it is derived and never edited in place: a card in lane p has the lane's cable
/// (its own, or its chain's, into pair p of the patch's own device; for an output, the pair's monitor
/// route to it), made anew after every edit and taken away as soon as the card leaves the lane. Routes
/// that cannot play now (a source heard through its chain, a pair beyond its sink's count, a second route
/// where one stands) are kept resting, so that undoing what silenced them gives back what was heard.
///
/// What plays is decided here too (plan()), from the routes alone and never from gains or mutes: the
/// engine and every view read it, so that a cable drawn as playing is heard and one heard is drawn.
/// - A source of a link group is heard wherever a member's route goes (its own route where it has one):
///   the group shares its cables, nothing is copied.
/// - Where a lane carries an origin to a sink's pair (a route into pair p of the own device and p's
///   monitor route to that pair), the sink hears it through the lane, and a route of the origin's own to
///   that pair rests: a sink hears each origin once, whoever drew what.
///
/// Every function is a pure function of the document; the edits return a Rewiring that the patch store
/// applies in one edit of the document. Thread: main queue.
namespace Routing {

// --- What plays ---------------------------------------------------------------------------------------------

/// Why a route plays nothing.
enum class Rest {
    /// It plays.
    none,
    /// From a source that is heard through its chain; the route plays again when the source leaves it.
    chained,
    /// An origin or a target that the patch does not hold.
    noEnd,
    /// A pair its sink does not have now (its pair count was lowered).
    pairGone,
    /// A lane the own device does not have now.
    laneGone,
    /// A second route between the same two ends: the first one plays.
    doubled,
    /// A lane carries the origin to the same pair of the sink: the sink hears it there.
    carriedByLane,
};

/// One way an origin is heard: from a source's or a chain's bus through `route` (whose gain, mute and
/// channels apply), into its sink, or through a lane: into the own device's pair and on through `monitor`.
struct Way {
    /// The source whose own bus plays, or none for a chain.
    std::optional<std::string> source;
    /// The chain whose bus plays.
    std::optional<UUID> chain;
    /// Index in the document's routes: the route from the origin (a group mate's it shares, for a source).
    std::size_t route = 0;
    /// Index of the monitor route a lane forwards through, for a way through a lane.
    std::optional<std::size_t> monitor;

    friend bool operator==(const Way&, const Way&) = default;
};

/// What the patch's routes play, by their index in the document's list.
struct Plan {
    /// One entry per route, in the document's order.
    std::vector<Rest> rests;
    /// Every way something is heard: per origin (chains, then sources, each in list order) its routes
    /// in route order, then its ways through lanes.
    std::vector<Way> ways;

    bool plays(std::size_t route) const { return route < rests.size() && rests[route] == Rest::none; }
};

Plan plan(const PatchDocument& document);

/// The lanes an audible, playing route feeds (not muted, gain above 0.001).
std::vector<int> fedLanes(const PatchDocument& document, const Plan& plan);

// --- Edits ----------------------------------------------------------------------------------------------------

/// What an edit changes of a patch's routing: the lists it replaces, and the sound it makes. Empty when
/// the edit changes nothing.
struct Rewiring {
    enum class Sound { none, connected, disconnected };

    std::optional<std::vector<RouteConfig>> routes;
    std::optional<std::vector<PatchEndpoint>> sources;
    std::optional<std::vector<PatchEndpoint>> sinks;
    std::optional<CardColumns> columns;
    Sound sound = Sound::none;

    bool empty() const { return !routes && !sources && !sinks && !columns; }
};

/// Writes the rewiring into the edit: each list it holds, compared item by item as the edit does.
void apply(PatchDocument::Edit& edit, const Rewiring& rewiring);

/// The routes with the lane rule's cables in step with the cards' lanes: each card in a lane of the own
/// device has its lane's cable, no cable of the lane rule stands without its card, and none doubles a route
/// between the same ends. None when they are in step already. Run after every edit.
std::optional<std::vector<RouteConfig>> laneCablesInStep(const PatchDocument& document);

/// A stored patch (or a scenario's) as it is read: a card in a lane whose cable is gone (cut in a version
/// that left the card there) leaves the lane, so that it plays what it played. The routes are read as they
/// are: a restart changes nothing.
Rewiring settled(const PatchDocument& document);

/// A port of the patch's graph as a cable gesture names it: the element, and whether a cable enters it there
/// (a lane's in-port is its pair of the own device; its out-port the pair's mix heard elsewhere).
struct Port {
    ElementRef element;
    bool into = false;
};

/// A cable of the graph as the user handles it: the route it shows, or, for a source's cable into its chain
/// (which is no route), that source.
struct CableRef {
    std::optional<UUID> route;
    std::optional<std::string> source;
};

/// Where a route starts: a source, a chain or a lane of the own device.
struct Origin {
    std::optional<std::string> source;
    std::optional<UUID> chain;
    std::optional<int> pair;
};

/// The user's cable from the origin to the sink's pair: for a source, one for each member of its group
/// that is not heard through a chain (a group shares its cables), one for a chain or a lane. A route
/// between those ends becomes the user's. Nothing for a pair or lane no sink can have.
Rewiring draw(const PatchDocument& document, const Origin& from, const std::string& to, int toPair);

/// The route cut, with the same cable of every member of a source's group. A card whose lane's cable it
/// was leaves the lane: its cable stays cut.
Rewiring cut(const PatchDocument& document, const UUID& routeID);

/// What the user may change of a route; what is given is stored, and the route is the user's from then on.
struct RouteEdit {
    std::optional<std::string> fromChannel;
    std::optional<std::string> toChannel;
    std::optional<float> gain;
    std::optional<bool> muted;
    std::optional<int> toPair;
};
/// The route edited. Moved to another pair, it takes the place of a rule's route there, and a card whose
/// lane's cable it was leaves the lane. Nothing for no such route or no change.
Rewiring edit(const PatchDocument& document, const UUID& routeID, const RouteEdit& change);

/// The card placed in `column` of its stage (the column stored for it). A source's or an output's card
/// takes the lane its column stands over, or leaves its lane beyond them; an output card standing there
/// changes places with it and takes the lane of its new column; sources share a lane and never move each
/// other. None for an element without a card.
std::optional<Rewiring> placeCard(const PatchDocument& document, const ElementRef& card, int column);

/// The source (an output, never the own device's) put into a lane, or out of the lanes (none). Nothing for
/// an unchanged lane, or one no device can have.
Rewiring setSourceLane(const PatchDocument& document, const std::string& uid, std::optional<int> lane);
Rewiring setSinkLane(const PatchDocument& document, const std::string& uid, std::optional<int> lane);

/// The chain (none: no chain) for the source and every member of a group listing it. Routes are not
/// touched: a source's own rest while it is heard through its chain.
Rewiring setSourceChain(const PatchDocument& document, const std::string& uid, const std::optional<UUID>& chain);

/// A chain added in lane `lane` takes the lane's unchained sources that the user did not cable by hand,
/// when an output stands in the lane: it is given their routes (each target once, as the first of them
/// had it), and a new chain's untouched routes to where none of them went go, so that an empty chain changes
/// nothing heard.
Rewiring weaveChain(const PatchDocument& document, const UUID& chain, int lane);

/// The routes an added source (output, chain) is given: to (from) every endpoint of the other side that
/// has none with it yet, on the first pair.
Rewiring routesForNewSource(const PatchDocument& document, const std::string& uid);
Rewiring routesForNewSink(const PatchDocument& document, const std::string& uid);
Rewiring routesForNewChain(const PatchDocument& document, const UUID& chain);

/// The endpoint gone with every route that starts or ends at it.
Rewiring removeEndpoint(const PatchDocument& document, bool source, const std::string& uid);
/// The chain's routes gone; the sources it carried are heard by their own routes again, and reach the
/// chain's targets they have no route to by the chain's routes, passed on to them.
Rewiring removeChain(const PatchDocument& document, const UUID& chain);
/// The endpoint's routes follow it to its new uid; routes that named the new uid already go first.
Rewiring renameEndpoint(const PatchDocument& document, bool source, const std::string& oldUID,
                        const std::string& newUID);

/// Drops routes whose ends are gone, and gives a patch without routes its default ones once (a list the
/// user emptied stays empty): the start's route sync.
Rewiring syncRoutes(const PatchDocument& document);

}  // namespace Routing
}  // namespace fw
