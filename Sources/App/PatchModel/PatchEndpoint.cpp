// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/PatchModel/PatchEndpoint.hpp"

#include "Foundation/DecodingError.hpp"
#include "Foundation/JsonReader.hpp"
#include "Foundation/JsonWriter.hpp"
#include "Foundation/LenientDecoding.hpp"

namespace fw {

std::string_view PatchEndpoint::toRaw(Kind kind) {
    switch (kind) {
        case Kind::device: return "device";
        case Kind::app: return "app";
        case Kind::airplay: return "airplay";
    }
    return {};
}

std::optional<PatchEndpoint::Kind> PatchEndpoint::kindFromRaw(std::string_view raw) {
    for (Kind kind : {Kind::device, Kind::app, Kind::airplay})
        if (toRaw(kind) == raw) return kind;
    return std::nullopt;
}

void to_json(Json& json, const PatchEndpoint& e) {
    JsonWriter out(json);
    out.put("uid", e.uid);
    out.put("kind", PatchEndpoint::toRaw(e.kind));
    out.putIfPresent("displayName", e.displayName);
    out.put("enabled", e.enabled);
    out.put("connected", e.connected);
    out.put("gainL", e.gainL);
    out.put("gainR", e.gainR);
    out.put("muted", e.muted);
    out.put("gainScaleMax", e.gainScaleMax);
    out.putIfPresent("duckControlUID", e.duckControlUID);
    out.put("duckThreshold", e.duckThreshold);
    out.put("duckAmount", e.duckAmount);
    out.putIfPresent("duckRule", e.duckRule);
    out.put("agcEnabled", e.agcEnabled);
    out.put("agcTarget", e.agcTarget);
    out.put("echoCancelEnabled", e.echoCancelEnabled);
    out.putIfPresent("echoOutputUID", e.echoOutputUID);
    out.putIfPresent("tintKey", e.tintKey);
    out.putIfPresent("iconKey", e.iconKey);
    out.putIfPresent("chainID", e.chainID);
    out.put("splitVolume", e.splitVolume);
    out.put("collapsed", e.collapsed);
    out.putIfPresent("holdSampleRate", e.holdSampleRate);
    out.put("exclusiveWhenConnected", e.exclusiveWhenConnected);
    out.put("airPlayVolume", e.airPlayVolume);
    out.put("pairCount", e.pairCount);
    out.put("pairGains", e.pairGains);
    out.put("pairNames", e.pairNames);
    out.put("pairMuted", e.pairMuted);
    out.put("pairCollapsed", e.pairCollapsed);
    out.putIfPresent("laneIndex", e.laneIndex);
}

void from_json(const Json& json, PatchEndpoint& e) {
    const JsonReader in(json);
    e = PatchEndpoint{.uid = in.required<std::string>("uid")};
    {
        // The kind says what the endpoint is: one that does not read leaves it out, never makes it a device.
        const LenientDecoding::Suspended strict;
        if (auto raw = in.optional<std::string>("kind")) {
            auto kind = PatchEndpoint::kindFromRaw(*raw);
            if (!kind) throw DecodingError("kind", "unknown endpoint kind \"" + *raw + "\"");
            e.kind = *kind;
        }
    }
    e.displayName = in.optional<std::string>("displayName");
    e.enabled = in.valueOr("enabled", true);
    e.connected = in.valueOr("connected", true);
    const float legacyGain = in.valueOr("gain", 1.0f);
    e.gainL = in.valueOr("gainL", legacyGain);
    e.gainR = in.valueOr("gainR", legacyGain);
    e.muted = in.valueOr("muted", false);
    e.gainScaleMax = in.valueOr("gainScaleMax", 1.0f);
    e.duckControlUID = in.optional<std::string>("duckControlUID");
    e.duckThreshold = in.valueOr("duckThreshold", 0.05f);
    e.duckAmount = in.valueOr("duckAmount", 0.4f);
    try {
        e.duckRule = in.optional<DuckRule>("duckRule");
    } catch (const DecodingError&) {
        // A rule that does not read is dropped; the rest of the endpoint still counts.
        e.duckRule.reset();
    }
    e.agcEnabled = in.valueOr("agcEnabled", false);
    e.agcTarget = in.valueOr("agcTarget", 0.3f);
    e.echoCancelEnabled = in.valueOr("echoCancelEnabled", false);
    e.echoOutputUID = in.optional<std::string>("echoOutputUID");
    e.tintKey = in.optional<std::string>("tintKey");
    e.iconKey = in.optional<std::string>("iconKey");
    e.chainID = in.optional<UUID>("chainID");
    e.splitVolume = in.valueOr("splitVolume", false);
    e.collapsed = in.valueOr("collapsed", false);
    e.pairCount = in.optionalSaturatedInt("pairCount").value_or(1);
    // By place: a value that does not read is the pair's default, the later pairs keep theirs.
    e.pairGains = in.optionalByPlace("pairGains", 1.0f).value_or(std::vector<float>{});
    e.pairNames = in.optionalByPlace("pairNames", std::string()).value_or(std::vector<std::string>{});
    e.pairMuted = in.optionalSaturatedInts("pairMuted").value_or(std::vector<int>{});
    e.pairCollapsed = in.optionalSaturatedInts("pairCollapsed").value_or(std::vector<int>{});
    e.laneIndex = in.optionalSaturatedInt("laneIndex");
    e.holdSampleRate = in.optional<double>("holdSampleRate");
    e.exclusiveWhenConnected = in.valueOr("exclusiveWhenConnected", false);
    e.airPlayVolume = in.valueOr("airPlayVolume", 0.5f);
}

}  // namespace fw
