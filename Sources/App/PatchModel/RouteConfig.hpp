// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <optional>
#include <string>

#include "Foundation/Json.hpp"
#include "Foundation/UUID.hpp"

namespace fw {

/// One explicit route of a patch, a crosspoint of its matrix: from a source, a chain or a lane mix of
/// the patch's own device to one channel pair of a sink. Which origin field is set is up to the
/// operation that made the route.
struct RouteConfig {
    /// The channel words, cycled in this order by the editing operations. Files may hold any other
    /// word; it is kept as read.
    static constexpr const char* both = "both";
    static constexpr const char* left = "left";
    static constexpr const char* right = "right";

    /// Who made the route, and so who may take it away again: a rule of the program (default routes,
    /// group routes, the routes a chain leaves), the lane rule (the cable that carries a card's lane, or
    /// a lane's mix to an output in it), or the user (drawn or edited by hand). A rule removes only what
    /// it made itself, the lane rule its own cables; nothing removes the user's but the user or the loss
    /// of an end. In the order of the hand that counts more where a lane and a route of its own carry one
    /// origin to a sink (GraphStore::resolveRoutes()).
    enum class Maker { rule, lane, user };

    UUID id = UUID::random();
    /// Uid of the source the route starts at.
    std::optional<std::string> fromSource;
    /// Id of the chain the route starts at.
    std::optional<UUID> fromChain;
    /// Lane of the patch's own device whose mix the route starts at.
    std::optional<int> fromPair;
    std::string fromChannel = both;
    std::string toUID;
    /// Channel pair of the sink (0 = first pair).
    int toPair = 0;
    std::string toChannel = both;
    /// Linear; the editing operations keep it within 0…2.
    float gain = 1.0f;
    bool muted = false;
    Maker madeBy = Maker::rule;

    friend bool operator==(const RouteConfig&, const RouteConfig&) = default;
};

/// JSON: every field under its own name; the three origin fields only when set, "madeBy" ("lane" or
/// "user") only for a route a rule did not make, so a file from before reads as made by rules. Reading throws
/// DecodingError when "toUID" is missing or a key holds the wrong type; an absent "id" gets a new one.
/// Under LenientDecoding only an unreadable end (an origin field, "toUID", "toPair") fails the route; a
/// "gain" that does not read reads as 0, a "muted" as true, and a channel that does not read as both with
/// the route muted.
void to_json(Json& json, const RouteConfig& route);
void from_json(const Json& json, RouteConfig& route);

/// The route as the user is told of it: "Route „mic“ → „spk“", from a chain "Route Kette → „spk“".
std::string routeName(const RouteConfig& route);

}  // namespace fw
