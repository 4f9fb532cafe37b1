// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/PatchModel/PatchConfig.hpp"

#include <algorithm>
#include <set>

#include "Foundation/DecodingError.hpp"
#include "Foundation/JsonReader.hpp"
#include "Foundation/JsonWriter.hpp"
#include "Foundation/LenientDecoding.hpp"
#include "Foundation/Localization.hpp"
#include "Foundation/StoredName.hpp"

namespace fw {
namespace {

/// The elements of the list under `key` that read, each handed to `kept(element, read, place)` with its
/// element in the file and its place in the result; nothing when the key is absent or null or its value
/// does not read. As JsonCoding::decode reads a list: under LenientDecoding an element that does not read
/// is left out.
template <typename T, typename Kept>
std::optional<std::vector<T>> readEach(const Json& json, std::string_view key, Kept kept) {
    const auto it = json.find(key);
    if (it == json.end() || it->is_null()) return std::nullopt;
    return JsonCoding::readOrNote(key, [&] {
        if (!it->is_array()) throw JsonCoding::typeMismatch(*it, "an array");
        std::vector<T> read;
        for (std::size_t i = 0; i < it->size(); ++i) {
            auto element = JsonCoding::readOrNote("[" + std::to_string(i) + "]",
                                                  [&] { return JsonCoding::decode<T>((*it)[i]); });
            if (!element) continue;
            kept((*it)[i], *element, read.size());
            read.push_back(std::move(*element));
        }
        return read;
    });
}

// Whether `record` holds a value under `key` that is no UUID.
bool unreadableUUID(const Json& record, std::string_view key) {
    if (!record.is_object()) return false;
    const auto it = record.find(key);
    if (it == record.end() || it->is_null()) return false;
    return !it->is_string() || !UUID::fromString(it->get_ref<const std::string&>());
}

/// The places of the chains and the links to chains whose id did not read.
struct LostChainIDs {
    std::vector<std::size_t> chains;
    std::vector<std::size_t> sources;
    std::vector<std::size_t> routes;
};

// The endpoints under `key`, else those of the older uid list under `legacyKey`, else none. Sources that
// named a chain by a value that did not read are noted in `lost`.
std::vector<PatchEndpoint> endpoints(const JsonReader& in, const Json& json, std::string_view key,
                                     std::string_view legacyKey, std::vector<std::size_t>* lost = nullptr) {
    auto endpoints = readEach<PatchEndpoint>(
        json, key, [&](const Json& element, const PatchEndpoint& read, std::size_t place) {
            if (lost && !read.chainID && element.is_object() && element.contains("chainID") &&
                !element["chainID"].is_null())
                lost->push_back(place);
        });
    if (endpoints) return std::move(*endpoints);
    std::vector<PatchEndpoint> fromUIDs;
    for (auto& uid : in.valueOr(legacyKey, std::vector<std::string>{}))
        fromUIDs.push_back(PatchEndpoint{.uid = std::move(uid)});
    return fromUIDs;
}

// The routes; under LenientDecoding one whose "fromChain" does not read is read without it and noted in
// `lost`, for its chain to be found.
std::vector<RouteConfig> routes(const Json& json, std::vector<std::size_t>& lost) {
    LenientDecoding* const lenient = LenientDecoding::active();
    const auto it = json.find("routes");
    if (!lenient || it == json.end() || !it->is_array())
        return readEach<RouteConfig>(json, "routes", [](const Json&, const RouteConfig&, std::size_t) {})
            .value_or(std::vector<RouteConfig>{});
    std::vector<RouteConfig> read;
    for (std::size_t i = 0; i < it->size(); ++i) {
        const Json& element = (*it)[i];
        const std::string place = "[" + std::to_string(i) + "]";
        std::optional<RouteConfig> route;
        if (unreadableUUID(element, "fromChain")) {
            Json without = element;
            without.erase("fromChain");
            route = JsonCoding::readOrNote(place, [&] { return JsonCoding::decode<RouteConfig>(without); });
            if (route) {
                lenient->note(JsonCoding::typeMismatch(element["fromChain"], "a UUID")
                                  .within("fromChain")
                                  .within(place)
                                  .within("routes"));
                lost.push_back(read.size());
            }
        } else {
            route = JsonCoding::readOrNote(place, [&] { return JsonCoding::decode<RouteConfig>(element); });
        }
        if (route) read.push_back(std::move(*route));
    }
    return read;
}

// An id that does not read must not cut a source from its chain: a chain whose own id did not read takes
// the one id its sources and routes name that no chain holds, and a source or a route whose chain did not
// read takes the patch's only chain. A route still without its chain is left out; a source still cut from
// its chain is named, to be linked again.
void relinkChains(PatchConfig& config, LostChainIDs& lost) {
    if (lost.chains.empty() && lost.sources.empty() && lost.routes.empty()) return;
    const auto contains = [](const std::vector<std::size_t>& places, std::size_t place) {
        return std::ranges::find(places, place) != places.end();
    };
    std::set<UUID> held;
    for (std::size_t i = 0; i < config.chains.size(); ++i)
        if (!contains(lost.chains, i)) held.insert(config.chains[i].id);
    std::vector<UUID> orphans;
    const auto named = [&](const std::optional<UUID>& id) {
        if (id && !held.contains(*id) && std::ranges::find(orphans, *id) == orphans.end())
            orphans.push_back(*id);
    };
    for (std::size_t i = 0; i < config.sources.size(); ++i)
        if (!contains(lost.sources, i)) named(config.sources[i].chainID);
    for (std::size_t i = 0; i < config.routes.size(); ++i)
        if (!contains(lost.routes, i)) named(config.routes[i].fromChain);
    if (lost.chains.size() == 1 && orphans.size() == 1) {
        config.chains[lost.chains.front()].id = orphans.front();
        orphans.clear();
    }
    if (config.chains.size() == 1) {
        for (const std::size_t i : lost.sources) config.sources[i].chainID = config.chains.front().id;
        for (const std::size_t i : lost.routes) config.routes[i].fromChain = config.chains.front().id;
        lost.sources.clear();
        lost.routes.clear();
    }
    for (std::size_t i = config.routes.size(); i-- > 0;)
        if (contains(lost.routes, i))
            config.routes.erase(config.routes.begin() + static_cast<std::ptrdiff_t>(i));
    LenientDecoding* const lenient = LenientDecoding::active();
    if (!lenient) return;
    for (std::size_t i = 0; i < config.sources.size(); ++i) {
        const PatchEndpoint& source = config.sources[i];
        const bool orphaned = source.chainID && std::ranges::find(orphans, *source.chainID) != orphans.end();
        if (!contains(lost.sources, i) && !(orphaned && !lost.chains.empty())) continue;
        const LenientDecoding::Label label("„" + source.displayName.value_or(source.uid) + "“");
        lenient->noteSilenced(DecodingError("chainID", "names no chain that reads")
                                  .within("[" + std::to_string(i) + "]")
                                  .within("sources"),
                              "von ihrer Kette getrennt");
    }
}

}  // namespace

std::string PatchConfig::defaultName() { return localized("Virtuelles Gerät"); }

std::size_t clipNames(PatchConfig& config) {
    std::size_t cut = StoredName::clip(config.name);
    const auto clipEndpoints = [&cut](std::vector<PatchEndpoint>& endpoints) {
        for (auto& endpoint : endpoints) {
            if (endpoint.displayName) cut += StoredName::clip(*endpoint.displayName);
            for (auto& lane : endpoint.pairNames) cut += StoredName::clip(lane);
        }
    };
    clipEndpoints(config.sources);
    clipEndpoints(config.sinks);
    const auto clipFilters = [&cut](std::vector<PatchConfig::Filter>& filters) {
        for (auto& filter : filters) {
            cut += StoredName::clip(filter.descriptor.name);
            cut += StoredName::clip(filter.descriptor.manufacturerName);
        }
    };
    clipFilters(config.filters);
    for (auto& chain : config.chains) {
        cut += StoredName::clip(chain.name);
        clipFilters(chain.filters);
    }
    for (auto& group : config.linkGroups) cut += StoredName::clip(group.name);
    return cut;
}

void to_json(Json& json, const PatchConfig& config) {
    JsonWriter out(json);
    out.put("id", config.id);
    out.put("name", config.name);
    out.put("sources", config.sources);
    out.put("sinks", config.sinks);
    out.put("filters", config.filters);
    out.put("chains", config.chains);
    out.put("outputGain", config.outputGain);
    out.put("outputMuted", config.outputMuted);
    out.putIfPresent("icon", config.icon);
    out.putIfPresent("color", config.color);
    out.put("running", config.running);
    out.put("routes", config.routes);
    out.put("routesMigrated", config.routesMigrated);
    out.put("laneRoutesMigrated", config.laneRoutesMigrated);
    out.put("linkGroups", config.linkGroups);
    out.putIfPresent("exclusiveRestoreUIDs", config.exclusiveRestoreUIDs);
    if (config.cardColumns && !config.cardColumns->empty()) {
        Json columns = Json::object();
        for (const auto& [key, column] : *config.cardColumns) columns[key] = column;
        out.put("cardColumns", columns);
    }
}

void from_json(const Json& json, PatchConfig& config) {
    const JsonReader in(json);
    config = PatchConfig{
        .id = in.valueOrElse<UUID>("id", UUID::random),
        .name = in.valueOrElse<std::string>("name", PatchConfig::defaultName),
    };
    // What is read on its quiet side is named after the patch it is in.
    const LenientDecoding::Label label("„" + config.name + "“");
    LostChainIDs lost;
    config.filters = in.valueOr("filters", std::vector<PatchConfig::Filter>{});
    config.chains =
        readEach<PatchConfig::Chain>(json, "chains",
                                     [&](const Json& element, const PatchConfig::Chain&, std::size_t place) {
                                         if (unreadableUUID(element, "id")) lost.chains.push_back(place);
                                     })
            .value_or(std::vector<PatchConfig::Chain>{});
    config.outputGain = in.quietOr("outputGain", 1.0f, 0.0f, "Pegel 0");
    config.outputMuted = in.quietOr("outputMuted", false, true, "stumm");
    config.icon = in.optional<std::string>("icon");
    config.color = in.optional<std::string>("color");
    config.running = in.quietOr("running", false, false, "gestoppt");
    config.sources = endpoints(in, json, "sources", "sourceUIDs", &lost.sources);
    config.sinks = endpoints(in, json, "sinks", "outputUIDs");
    config.routes = routes(json, lost.routes);
    config.routesMigrated = in.valueOr("routesMigrated", false);
    config.laneRoutesMigrated = in.valueOr("laneRoutesMigrated", false);
    config.linkGroups = in.valueOr("linkGroups", std::vector<LinkGroup>{});
    config.exclusiveRestoreUIDs = in.optional<std::vector<std::string>>("exclusiveRestoreUIDs");
    // Only where the cards stand: an unreadable map costs the columns, never the patch.
    if (const auto columns = in.optional<Json>("cardColumns")) config.cardColumns = CardGrid::fromJson(*columns);
    relinkChains(config, lost);
}

void to_json(Json& json, const PatchConfig::Filter& filter) {
    JsonWriter out(json);
    out.put("id", filter.id);
    out.put("descriptor", filter.descriptor);
    out.put("enabled", filter.enabled);
    out.putIfPresentData("state", filter.state);
    out.putIfPresent("curatedID", filter.curatedID);
}

void from_json(const Json& json, PatchConfig::Filter& filter) {
    const JsonReader in(json);
    filter = PatchConfig::Filter{
        .id = in.valueOrElse<UUID>("id", UUID::random),
        .descriptor = in.required<AudioUnitDescriptor>("descriptor"),
        .enabled = in.valueOr("enabled", true),
        .state = in.optionalData("state"),
        .curatedID = in.optional<std::string>("curatedID"),
    };
}

void to_json(Json& json, const PatchConfig::Chain& chain) {
    JsonWriter out(json);
    out.put("id", chain.id);
    out.put("name", chain.name);
    out.put("filters", chain.filters);
    out.put("enabled", chain.enabled);
    out.put("collapsed", chain.collapsed);
    out.put("gain", chain.gain);
}

void from_json(const Json& json, PatchConfig::Chain& chain) {
    const JsonReader in(json);
    chain = PatchConfig::Chain{
        .id = in.valueOrElse<UUID>("id", UUID::random),
        .name = in.valueOr<std::string>("name", PatchConfig::Chain::defaultName),
        .filters = in.valueOr("filters", std::vector<PatchConfig::Filter>{}),
        .enabled = in.valueOr("enabled", true),
        .collapsed = in.valueOr("collapsed", false),
    };
    const LenientDecoding::Label label(localizedFormat("Kette „%s“", chain.name));
    chain.gain = in.quietOr("gain", 1.0f, 0.0f, "Pegel 0");
}

}  // namespace fw
