// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "App/PatchModel/CardColumns.hpp"
#include "App/PatchModel/LinkGroup.hpp"
#include "App/PatchModel/PatchEndpoint.hpp"
#include "App/PatchModel/RouteConfig.hpp"
#include "FerrowaveCore/Units/AudioUnitDescriptor.hpp"
#include "Foundation/Json.hpp"
#include "Foundation/UUID.hpp"

namespace fw {

/// The stored form of one patch: one element of the patch file, and of the patch lists inside
/// scenarios and export archives. What restoring a patch makes of it (resumption, migrations, the
/// default icon and colour) is the patch store's; this record only keeps what was stored.
struct PatchConfig {
    /// One filter slot of a chain.
    struct Filter {
        UUID id = UUID::random();
        AudioUnitDescriptor descriptor;
        /// A switched-off slot is bypassed.
        bool enabled = true;
        /// The unit's full state as a binary property list, restored when the unit loads.
        std::optional<std::vector<std::uint8_t>> state;
        /// The curated one-knob filter the slot was made from ("fw.…").
        std::optional<std::string> curatedID;
    };

    /// One filter chain; sources name it in their chainID.
    struct Chain {
        /// The name a chain read without one gets, in every language.
        static constexpr const char* defaultName = "Filter";

        UUID id = UUID::random();
        std::string name = defaultName;
        /// Slots in processing order.
        std::vector<Filter> filters;
        /// A switched-off chain bypasses all its slots.
        bool enabled = true;
        bool collapsed = false;
        /// Linear gain of the chain's output in the matrix.
        float gain = 1.0f;
    };

    /// The name a patch read without one gets: "Virtuelles Gerät" in the current language.
    static std::string defaultName();

    /// The patch's own virtual device has the uid "FW-" + this id.
    UUID id = UUID::random();
    std::string name;
    std::vector<PatchEndpoint> sources;
    std::vector<PatchEndpoint> sinks;
    /// Slots from before chains existed; written empty by every snapshot.
    std::vector<Filter> filters;
    std::vector<Chain> chains;
    float outputGain = 1.0f;
    bool outputMuted = false;
    /// Symbol name of the patch's icon.
    std::optional<std::string> icon;
    /// A DeviceThemeColor raw value, or whatever else the file held.
    std::optional<std::string> color;
    /// The patch was running when the configuration was taken; it resumes at the next launch.
    bool running = false;
    std::vector<RouteConfig> routes;
    /// Default routes were made once for a patch without routes.
    bool routesMigrated = false;
    /// Endpoint lanes were turned into routes once.
    bool laneRoutesMigrated = false;
    std::vector<LinkGroup> linkGroups;
    /// Sinks switched off while an exclusive sink is connected; none keeps the key out of the file.
    std::optional<std::vector<std::string>> exclusiveRestoreUIDs;
    /// The columns the user gave the cards of the flow graph; none (and no key in the file) for a patch
    /// whose cards all stand at their places in their lists.
    std::optional<CardColumns> cardColumns;
};

/// JSON of a patch: every field under its own name; "icon", "color", "exclusiveRestoreUIDs" and
/// "cardColumns" (an object from card key to column) only when set. Files that listed only device uids
/// ("sourceUIDs", "outputUIDs") are read when "sources" or "sinks" is absent, each uid becoming a
/// device endpoint with default settings; those keys are never written. Reading throws DecodingError
/// for a wrong type or a failure anywhere inside (an endpoint's unreadable "duckRule" and an
/// unreadable "cardColumns" entry, which read as none, excepted), with the path to it; under
/// LenientDecoding each such value costs only itself or the record it belongs to, a value that says how
/// loud something plays reads as its quiet side ("outputGain" and a chain's "gain" 0, "outputMuted" true,
/// and those of the endpoints, routes and groups), and an id that does not read keeps the links to its
/// chain where they can be told: a chain whose "id" does not read takes the one id that sources and routes
/// name and no chain holds, a source's "chainID" or a route's "fromChain" that does not read the patch's
/// only chain; a route still without its chain is left out, a source still without it noted as silenced.
void to_json(Json& json, const PatchConfig& config);
void from_json(const Json& json, PatchConfig& config);

/// Cuts every name the patch stores (its own, its sources', outputs', lanes', chains', filters' and groups')
/// to StoredName::maxCharacters, as a file read in must be before a view measures it. How many were cut.
std::size_t clipNames(PatchConfig& config);

/// JSON of a slot: "id", "descriptor" (required), "enabled", then "state" (Base64) and "curatedID"
/// when set.
void to_json(Json& json, const PatchConfig::Filter& filter);
void from_json(const Json& json, PatchConfig::Filter& filter);

/// JSON of a chain: "id", "name", "filters", "enabled", "collapsed", "gain", all written. Under
/// LenientDecoding a "gain" that does not read reads as 0.
void to_json(Json& json, const PatchConfig::Chain& chain);
void from_json(const Json& json, PatchConfig::Chain& chain);

}  // namespace fw
