// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <map>
#include <string>

#include "App/PatchModel/PatchConfig.hpp"
#include "App/PatchModel/RouteConfig.hpp"
#include "Foundation/Json.hpp"
#include "Foundation/UUID.hpp"

namespace fw {

/// Older scenarios: the state of one route, with the meanings of the route fields of the same names.
struct ScenarioRouteState {
    bool muted = false;
    float gain = 1.0f;
    std::string fromChannel = RouteConfig::both;
    std::string toChannel = RouteConfig::both;

    friend bool operator==(const ScenarioRouteState&, const ScenarioRouteState&) = default;
};

/// Older scenarios kept only these values of each patch. They are read and converted to full
/// configurations, never made.
struct ScenarioDeviceState {
    /// The patch it belongs to.
    UUID id;
    bool running = false;
    float outputGain = 1.0f;
    bool outputMuted = false;
    /// By source uid.
    std::map<std::string, bool> sourcesMuted;
    /// By sink uid.
    std::map<std::string, bool> sinksEnabled;
    /// By the chain id's upper-case text.
    std::map<std::string, bool> chainsEnabled;
    /// By the route id's upper-case text.
    std::map<std::string, ScenarioRouteState> routes;

    /// `base` with this state laid over it: running, output gain and mute, and the listed sources'
    /// mutes, sinks' and chains' enabled flags and routes' mute, gain and channels. Everything the state
    /// does not list keeps the base value; keys that match nothing are ignored.
    PatchConfig applied(const PatchConfig& base) const;

    friend bool operator==(const ScenarioDeviceState&, const ScenarioDeviceState&) = default;
};

/// JSON: "muted", "gain", "fromChannel", "toChannel", all required. Under LenientDecoding a value that
/// does not read takes the quiet side: "muted" true, "gain" 0, a channel both with the route muted.
void to_json(Json& json, const ScenarioRouteState& route);
void from_json(const Json& json, ScenarioRouteState& route);

/// JSON: every field under its own name, all required. Under LenientDecoding a value that says how loud
/// the patch plays reads as its quiet side: "running" false, "outputGain" 0, "outputMuted" true, an entry
/// of "sourcesMuted" true, of "sinksEnabled" false.
void to_json(Json& json, const ScenarioDeviceState& state);
void from_json(const Json& json, ScenarioDeviceState& state);

}  // namespace fw
