// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/PatchModel/PatchEndpoint.hpp"

#include <algorithm>
#include <numeric>

#include "App/PatchModel/EditRanges.hpp"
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
        // A patch's own virtual device is a device whatever its kind says: its uid tells.
        const LenientDecoding::Suspended strict;
        try {
            if (auto raw = in.optional<std::string>("kind")) {
                auto kind = PatchEndpoint::kindFromRaw(*raw);
                if (!kind) throw DecodingError("kind", "unknown endpoint kind \"" + *raw + "\"");
                e.kind = *kind;
            }
        } catch (const DecodingError& error) {
            LenientDecoding* const lenient = strict.suspended();
            if (!lenient || !PatchEndpoint::isVirtualDeviceUID(e.uid)) throw;
            lenient->note(error);
            e.kind = PatchEndpoint::Kind::device;
        }
    }
    e.displayName = in.optional<std::string>("displayName");
    // Values that say how loud the endpoint plays read on their quiet side when they do not read.
    const LenientDecoding::Label label("„" + e.displayName.value_or(e.uid) + "“");
    e.enabled = in.quietOr("enabled", true, false, "aus");
    e.connected = in.quietOr("connected", true, false, "getrennt");
    const float legacyGain = in.quietOr("gain", 1.0f, 0.0f, "Pegel 0");
    e.gainL = in.quietOr("gainL", legacyGain, 0.0f, "Pegel links 0");
    e.gainR = in.quietOr("gainR", legacyGain, 0.0f, "Pegel rechts 0");
    e.muted = in.quietOr("muted", false, true, "stumm");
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
    const auto pairs = static_cast<std::size_t>(std::clamp(e.pairCount, 1, EditRanges::maxPairs));
    // By place: a value that does not read is the pair's quiet or default one, the later pairs keep theirs.
    e.pairGains =
        in.quietByPlace("pairGains", 0.0f, pairs, "Pegel 0", "Kanalpaar").value_or(std::vector<float>{});
    e.pairNames = in.optionalByPlace("pairNames", std::string()).value_or(std::vector<std::string>{});
    // Which pair a mute that does not read named is not known: every pair is muted.
    std::vector<int> everyPair(pairs);
    std::iota(everyPair.begin(), everyPair.end(), 0);
    e.pairMuted = in.quietSaturatedInts("pairMuted", std::move(everyPair), "alle Kanalpaare stumm")
                      .value_or(std::vector<int>{});
    e.pairCollapsed = in.optionalSaturatedInts("pairCollapsed").value_or(std::vector<int>{});
    e.laneIndex = in.optionalSaturatedInt("laneIndex");
    e.holdSampleRate = in.optional<double>("holdSampleRate");
    e.exclusiveWhenConnected = in.valueOr("exclusiveWhenConnected", false);
    e.airPlayVolume = in.quietOr("airPlayVolume", 0.5f, 0.0f, "AirPlay-Lautstärke 0");
}

bool PatchEndpoint::isVirtualDeviceUID(std::string_view uid) {
    return uid.starts_with("FW-") && UUID::fromString(uid.substr(3)).has_value();
}

}  // namespace fw
