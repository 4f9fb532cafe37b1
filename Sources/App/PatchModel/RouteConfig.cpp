// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/PatchModel/RouteConfig.hpp"

#include <cstdint>
#include <string>

#include "Foundation/JsonReader.hpp"
#include "Foundation/JsonWriter.hpp"
#include "Foundation/LenientDecoding.hpp"
#include "Foundation/Localization.hpp"

namespace fw {

void to_json(Json& json, const RouteConfig& route) {
    JsonWriter out(json);
    out.put("id", route.id);
    out.putIfPresent("fromSource", route.fromSource);
    out.putIfPresent("fromChain", route.fromChain);
    out.putIfPresent("fromPair", route.fromPair);
    out.put("fromChannel", route.fromChannel);
    out.put("toUID", route.toUID);
    out.put("toPair", route.toPair);
    out.put("toChannel", route.toChannel);
    out.put("gain", route.gain);
    out.put("muted", route.muted);
    if (route.madeBy != RouteConfig::Maker::rule)
        out.put("madeBy", std::string(route.madeBy == RouteConfig::Maker::user ? "user" : "lane"));
}

void from_json(const Json& json, RouteConfig& route) {
    const JsonReader in(json);
    route = RouteConfig{
        .id = in.valueOrElse<UUID>("id", UUID::random),
        .toUID = in.required<std::string>("toUID"),
    };
    {
        // Where the route starts and ends: one end that does not read leaves the route out, as a pair out
        // of range does, rather than playing it from or to somewhere else.
        const LenientDecoding::Suspended strict;
        route.fromSource = in.optional<std::string>("fromSource");
        route.fromChain = in.optional<UUID>("fromChain");
        route.fromPair = in.optionalSaturatedInt("fromPair");
        route.toPair = in.optionalSaturatedInt("toPair").value_or(0);
    }
    // How loud it plays: a value that does not read takes the quiet side, a channel that does not read
    // mutes the route rather than play it on both.
    const LenientDecoding::Label label(routeName(route));
    const auto fromChannel = in.quietOrNone<std::string>("fromChannel", RouteConfig::both, "stumm");
    const auto toChannel = in.quietOrNone<std::string>("toChannel", RouteConfig::both, "stumm");
    route.fromChannel = fromChannel.value_or(RouteConfig::both);
    route.toChannel = toChannel.value_or(RouteConfig::both);
    route.gain = in.quietOr("gain", 1.0f, 0.0f, "Pegel 0");
    route.muted = in.quietOr("muted", false, true, "stumm") || !fromChannel || !toChannel;
    // Any other word reads as a rule's route: a rule keeps to what it would have made.
    const auto madeBy = in.valueOr<std::string>("madeBy", "");
    if (madeBy == "user") route.madeBy = RouteConfig::Maker::user;
    if (madeBy == "lane") route.madeBy = RouteConfig::Maker::lane;
}

std::string routeName(const RouteConfig& route) {
    std::string from = route.fromSource  ? "„" + *route.fromSource + "“"
                       : route.fromChain ? localized("Kette")
                       : route.fromPair  ? localizedFormat("Spur %s", std::to_string(std::int64_t{*route.fromPair} + 1))
                                         : std::string("?");
    return localizedFormat("Route %s → „%s“", from, route.toUID);
}

}  // namespace fw
