// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "App/PatchModel/DuckRule.hpp"
#include "Foundation/Json.hpp"
#include "Foundation/UUID.hpp"

namespace fw {

/// One source or sink of a patch with every setting of its card. A plain value: the editing
/// operations find it by uid in the patch's arrays, replace it whole and compare old and new to skip
/// edits that change nothing. Ranges are kept by those operations, not by the record: what a file
/// holds is taken as read.
///
/// Build one from a uid and the fields that differ, in declaration order:
/// `PatchEndpoint{.uid = "fw.system-audio", .kind = PatchEndpoint::Kind::app}`.
struct PatchEndpoint {
    enum class Kind {
        /// A device input or output, including the patch's own virtual device ("FW-" + patch id).
        device,
        /// One program's audio (its bundle identifier), or all system audio ("fw.system-audio").
        app,
        /// An AirPlay receiver ("airplay:" + device id); sinks only.
        airplay,
    };

    static std::string_view toRaw(Kind kind);
    /// "device", "app" or "airplay", case-sensitive; anything else yields nothing.
    static std::optional<Kind> kindFromRaw(std::string_view raw);
    /// Whether `uid` is that of a patch's own virtual device, "FW-" and a UUID: always a device.
    static bool isVirtualDeviceUID(std::string_view uid);

    std::string uid;
    Kind kind = Kind::device;
    /// None lets the views name the endpoint after its device or program.
    std::optional<std::string> displayName;
    bool enabled = true;
    /// The cable between the card and the patch is plugged in.
    bool connected = true;
    /// Hertz at which the runtime holds this output device; none leaves its rate alone.
    std::optional<double> holdSampleRate;
    /// Sinks: while connected, the patch's other enabled sinks are switched off (and back on after).
    bool exclusiveWhenConnected = false;
    /// AirPlay sinks, 0…1.
    float airPlayVolume = 0.5f;
    /// Linear, 0…2 (1 = unity).
    float gainL = 1.0f;
    float gainR = 1.0f;
    bool muted = false;
    /// The top of the fader scale shown for this endpoint.
    float gainScaleMax = 1.0f;
    /// Older ducking: the source of the same patch whose level lowers this one. The duck coordinator
    /// turns it into a rule on that source and clears it; the record converts nothing.
    std::optional<std::string> duckControlUID;
    /// Older ducking: linear level of the controlling source above which this source is lowered.
    float duckThreshold = 0.05f;
    /// Older ducking: how far this source is lowered, 0…1.
    float duckAmount = 0.4f;
    /// The rule of a microphone that lowers targets.
    std::optional<DuckRule> duckRule;
    bool agcEnabled = false;
    /// Linear target level of automatic levelling, at most 1.
    float agcTarget = 0.3f;
    bool echoCancelEnabled = false;
    /// The sink whose signal is the echo reference; none: the patch's default choice.
    std::optional<std::string> echoOutputUID;
    /// Card tint and icon keys of the user interface.
    std::optional<std::string> tintKey;
    std::optional<std::string> iconKey;
    /// Sources: the chain this source runs through.
    std::optional<UUID> chainID;
    /// Left and right gains are set separately.
    bool splitVolume = false;
    bool collapsed = false;
    /// Sinks: stereo channel pairs (lanes) used on the output.
    int pairCount = 1;
    /// Per pair, by pair number (0 = first pair).
    std::vector<float> pairGains;
    /// Per pair; an empty name means none of its own.
    std::vector<std::string> pairNames;
    /// Pair numbers, in stored order.
    std::vector<int> pairMuted;
    std::vector<int> pairCollapsed;
    /// The lane of the patch's own virtual device this endpoint is assigned to.
    std::optional<int> laneIndex;

    /// Every field equal; floats by numeric equality, arrays in order, the rule by its own equality.
    friend bool operator==(const PatchEndpoint&, const PatchEndpoint&) = default;
};

/// JSON: every field under its own name, optional fields only when they hold a value; the older "gain"
/// is read (for "gainL" and "gainR" where they are absent) and never written. Reading throws
/// DecodingError when "uid" is missing, a key holds the wrong type, or "kind" is no known kind; a
/// "duckRule" that does not read is dropped and the endpoint reads without it. Under LenientDecoding only
/// an unreadable "uid" or "kind" fails the endpoint (the kind of a patch's virtual device reads as a
/// device); a value that says how loud it plays reads as its quiet side ("enabled" and "connected" false,
/// "muted" true, a gain or volume 0, a pair's gain 0, a "pairMuted" that does not read all pairs muted),
/// another value as absent, a pair's name as the pair's default.
void to_json(Json& json, const PatchEndpoint& endpoint);
void from_json(const Json& json, PatchEndpoint& endpoint);

}  // namespace fw
