// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/DeviceStore/ScenarioDeviceState.hpp"

#include "Foundation/JsonReader.hpp"
#include "Foundation/JsonWriter.hpp"

namespace fw {
namespace {

template <typename Value>
const Value* find(const std::map<std::string, Value>& values, const std::string& key) {
    const auto it = values.find(key);
    return it == values.end() ? nullptr : &it->second;
}

}  // namespace

PatchConfig ScenarioDeviceState::applied(const PatchConfig& base) const {
    PatchConfig config = base;
    config.running = running;
    config.outputGain = outputGain;
    config.outputMuted = outputMuted;
    for (auto& source : config.sources)
        if (const bool* muted = find(sourcesMuted, source.uid)) source.muted = *muted;
    for (auto& sink : config.sinks)
        if (const bool* enabled = find(sinksEnabled, sink.uid)) sink.enabled = *enabled;
    for (auto& chain : config.chains)
        if (const bool* enabled = find(chainsEnabled, chain.id.uuidString())) chain.enabled = *enabled;
    for (auto& route : config.routes) {
        if (const ScenarioRouteState* state = find(routes, route.id.uuidString())) {
            route.muted = state->muted;
            route.gain = state->gain;
            route.fromChannel = state->fromChannel;
            route.toChannel = state->toChannel;
        }
    }
    return config;
}

void to_json(Json& json, const ScenarioRouteState& route) {
    JsonWriter out(json);
    out.put("muted", route.muted);
    out.put("gain", route.gain);
    out.put("fromChannel", route.fromChannel);
    out.put("toChannel", route.toChannel);
}

void from_json(const Json& json, ScenarioRouteState& route) {
    const JsonReader in(json);
    route = ScenarioRouteState{
        .muted = in.required<bool>("muted"),
        .gain = in.required<float>("gain"),
        .fromChannel = in.required<std::string>("fromChannel"),
        .toChannel = in.required<std::string>("toChannel"),
    };
}

void to_json(Json& json, const ScenarioDeviceState& state) {
    JsonWriter out(json);
    out.put("id", state.id);
    out.put("running", state.running);
    out.put("outputGain", state.outputGain);
    out.put("outputMuted", state.outputMuted);
    out.put("sourcesMuted", state.sourcesMuted);
    out.put("sinksEnabled", state.sinksEnabled);
    out.put("chainsEnabled", state.chainsEnabled);
    out.put("routes", state.routes);
}

void from_json(const Json& json, ScenarioDeviceState& state) {
    const JsonReader in(json);
    state = ScenarioDeviceState{
        .id = in.required<UUID>("id"),
        .running = in.required<bool>("running"),
        .outputGain = in.required<float>("outputGain"),
        .outputMuted = in.required<bool>("outputMuted"),
        .sourcesMuted = in.required<std::map<std::string, bool>>("sourcesMuted"),
        .sinksEnabled = in.required<std::map<std::string, bool>>("sinksEnabled"),
        .chainsEnabled = in.required<std::map<std::string, bool>>("chainsEnabled"),
        .routes = in.required<std::map<std::string, ScenarioRouteState>>("routes"),
    };
}

}  // namespace fw
