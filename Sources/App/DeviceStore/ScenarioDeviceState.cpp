// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/DeviceStore/ScenarioDeviceState.hpp"

#include "Foundation/DecodingError.hpp"
#include "Foundation/JsonReader.hpp"
#include "Foundation/JsonWriter.hpp"
#include "Foundation/LenientDecoding.hpp"
#include "Foundation/Localization.hpp"

namespace fw {
namespace {

// Lays the few values an older scenario kept for a patch over a full configuration, and reads and
// writes those values as JSON. Lookups go through a helper returning a pointer, so that a key that
// is absent (null) differs from one stored as false. Reading under LenientDecoding replaces
// loudness values that do not read by quiet ones, and applied() later carries these into the patch
// like recorded ones.
template <typename Value>
const Value* find(const std::map<std::string, Value>& values, const std::string& key) {
    const auto it = values.find(key);
    return it == values.end() ? nullptr : &it->second;
}

}  // namespace

// Works on a copy, so `base` is unchanged. With sourcesMuted {"a": false}, source "a" ends up
// unmuted even if the base mutes it, while a source "b" that is not listed keeps its base mute.
PatchConfig ScenarioDeviceState::applied(const PatchConfig& base) const {
    PatchConfig config = base;
    config.running = running;
    config.outputGain = outputGain;
    config.outputMuted = outputMuted;
    for (auto& source : config.sources)
        if (const bool* muted = find(sourcesMuted, source.uid)) source.muted = *muted;
    for (auto& sink : config.sinks)
        if (const bool* enabled = find(sinksEnabled, sink.uid)) sink.enabled = *enabled;
    // Chains and routes are matched by the id's text, so the map keys must be spelled exactly as
    // uuidString() writes them.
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
    // A value that does not read takes the quiet side; a channel that does not read mutes the route
    // rather than play it on both.
    const auto channel = [&](std::string_view key) {
        // Looked up outside readOrQuiet(), so a missing key throws in either reading mode; what
        // may fall back is a value that is there but does not read.
        const auto it = json.find(key);
        if (it == json.end()) throw DecodingError(std::string(key), "required key is missing");
        return JsonCoding::readOrQuiet(
            key, [&] { return std::optional(JsonCoding::decode<std::string>(*it)); },
            std::optional<std::string>(), "stumm");
    };
    // Both channels are read before the route is built, because the mute below depends on them.
    const auto fromChannel = channel("fromChannel");
    const auto toChannel = channel("toChannel");
    // An empty channel stands for one that did not read. A stored "muted" of false with an
    // unreadable "toChannel" therefore gives a muted route whose toChannel is RouteConfig::both.
    route = ScenarioRouteState{
        .muted = in.requiredQuiet("muted", true, "stumm") || !fromChannel || !toChannel,
        .gain = in.requiredQuiet("gain", 0.0f, "Pegel 0"),
        .fromChannel = fromChannel.value_or(RouteConfig::both),
        .toChannel = toChannel.value_or(RouteConfig::both),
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
    // The id comes first since the label below names the patch by it; the assignment also puts the
    // other fields back to their defaults.
    state = ScenarioDeviceState{.id = in.required<UUID>("id")};
    // What would make the patch louder than recorded reads as its quiet side when it does not read.
    const LenientDecoding::Label label(localizedFormat("Gerät %s", state.id.uuidString()));
    state.running = in.requiredQuiet("running", false, "gestoppt");
    state.outputGain = in.requiredQuiet("outputGain", 0.0f, "Pegel 0");
    state.outputMuted = in.requiredQuiet("outputMuted", true, "stumm");
    // The quiet side differs by map: true silences a source, false switches a sink off.
    state.sourcesMuted = in.requiredQuietMap("sourcesMuted", true, "stumm", "Quelle");
    state.sinksEnabled = in.requiredQuietMap("sinksEnabled", false, "aus", "Ausgang");
    // Chain flags have no quiet value here, so this map goes through the plain reader, as the
    // routes do; each route chooses its own fallbacks.
    state.chainsEnabled = in.required<std::map<std::string, bool>>("chainsEnabled");
    state.routes = in.required<std::map<std::string, ScenarioRouteState>>("routes");
}

}  // namespace fw
