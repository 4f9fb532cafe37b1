// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/PatchModel/PatchConfig.hpp"

#include "Foundation/JsonReader.hpp"
#include "Foundation/JsonWriter.hpp"
#include "Foundation/Localization.hpp"
#include "Foundation/StoredName.hpp"

namespace fw {
namespace {

// The endpoints under `key`, else those of the older uid list under `legacyKey`, else none.
std::vector<PatchEndpoint> endpoints(const JsonReader& in, std::string_view key, std::string_view legacyKey) {
    if (auto endpoints = in.optional<std::vector<PatchEndpoint>>(key)) return std::move(*endpoints);
    std::vector<PatchEndpoint> fromUIDs;
    for (auto& uid : in.valueOr(legacyKey, std::vector<std::string>{}))
        fromUIDs.push_back(PatchEndpoint{.uid = std::move(uid)});
    return fromUIDs;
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
        .filters = in.valueOr("filters", std::vector<PatchConfig::Filter>{}),
        .chains = in.valueOr("chains", std::vector<PatchConfig::Chain>{}),
        .outputGain = in.valueOr("outputGain", 1.0f),
        .outputMuted = in.valueOr("outputMuted", false),
        .icon = in.optional<std::string>("icon"),
        .color = in.optional<std::string>("color"),
        .running = in.valueOr("running", false),
    };
    config.sources = endpoints(in, "sources", "sourceUIDs");
    config.sinks = endpoints(in, "sinks", "outputUIDs");
    config.routes = in.valueOr("routes", std::vector<RouteConfig>{});
    config.routesMigrated = in.valueOr("routesMigrated", false);
    config.laneRoutesMigrated = in.valueOr("laneRoutesMigrated", false);
    config.linkGroups = in.valueOr("linkGroups", std::vector<LinkGroup>{});
    config.exclusiveRestoreUIDs = in.optional<std::vector<std::string>>("exclusiveRestoreUIDs");
    // Only where the cards stand: an unreadable map costs the columns, never the patch.
    if (const auto columns = in.optional<Json>("cardColumns")) config.cardColumns = CardGrid::fromJson(*columns);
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
        .gain = in.valueOr("gain", 1.0f),
    };
}

}  // namespace fw
