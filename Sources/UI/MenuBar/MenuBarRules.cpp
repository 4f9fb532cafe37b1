// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/MenuBar/MenuBarRules.hpp"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>

#include "App/PatchModel/GainTaper.hpp"
#include "Foundation/Localization.hpp"

namespace fw::MenuBarRules {
namespace {

// Turns gains, levels and endpoint data into the values the panel's faders, meters and labels
// show, and fader positions back into gains. The functions keep no state: levels are reduced to
// their loudest channel and then, with run, mute and gain state, packed into a meter model.
// Position and gain conversions go through GainTaper and come in pairs that must stay inverse, or
// a fader would jump when released.
float loudest(const std::vector<float>& values) {
    float level = 0;
    for (float v : values) level = std::max(level, v);
    return level;
}

}  // namespace

double position(float g, bool linear) { return GainTaper::position(g, linear); }

float gain(double p, bool linear) {
    const float x = p > 0 ? static_cast<float>(p) : 0.0f;
    return GainTaper::gain(x, linear);
}

double sourcePosition(const PatchEndpoint& source, bool linear) {
    return position(std::max(source.gainL, source.gainR), linear) / GainTaper::faderRange(source.gainScaleMax);
}

float sourceGain(double p, float gainScaleMax, bool linear) {
    return gain(GainTaper::faderRange(gainScaleMax) * p, linear);
}

OutputFader outputFader(const OutputControls& controls, float mixGain) {
    // Unknown support counts as none; a supported volume not yet known shows as full.
    if (!controls.volumeSupported.value_or(false)) return {.deviceVolume = false, .position = mixGain};
    return {.deviceVolume = true, .position = controls.volume.value_or(1.0f)};
}

float outputActivity(const LevelModel& levels) {
    bool any = false;
    float level = 0;
    for (const auto& [uid, channels] : levels.sinkLevels()) {
        // Tells silence from absence: an output with channels {0, 0} yields 0, while outputs with
        // empty channel lists fall back to the output level.
        any = any || !channels.empty();
        level = std::max(level, loudest(channels));
    }
    return any ? level : levels.outputLevel();
}

float groupLevel(const LinkGroup& group, const LevelModel& levels) {
    const auto& byUID = group.kind == LinkGroup::Kind::sink ? levels.sinkLevels() : levels.sourceLevels();
    float level = 0;
    for (const std::string& uid : group.memberUIDs)
        if (const auto entry = byUID.find(uid); entry != byUID.end()) level = std::max(level, loudest(entry->second));
    return level;
}

float endpointLevel(const std::string& uid, Role role, const LevelModel& levels) {
    const auto& byUID = role == Role::sink ? levels.sinkLevels() : levels.sourceLevels();
    const auto entry = byUID.find(uid);
    return entry == byUID.end() ? 0.0f : loudest(entry->second);
}

HorizontalMeterVolume::Model patchMeter(float level, bool running, bool muted, float outputGain, bool linear) {
    const double p = position(outputGain, linear);
    // Only the colour is capped: at position 1.25 the line stands at 1.25 and the bar's scale
    // stays 1.
    return {.level = level,
            .on = running && !muted,
            .lineFrac = p,
            .colorScale = muted ? 0.0 : std::min(p, 1.0),
            .enabled = running};
}

HorizontalMeterVolume::Model groupMeter(float level, bool running, const LinkGroup& group, bool linear) {
    return {.level = level,
            .on = running && !group.muted,
            .lineFrac = position(group.gain, linear),
            .colorScale = group.muted ? 0.0 : 1.0,
            .enabled = running};
}

HorizontalMeterVolume::Model endpointMeter(float level, bool running, bool muted, double p) {
    return {.level = level, .on = running && !muted, .lineFrac = p, .colorScale = muted ? 0.0 : 1.0, .enabled = running};
}

std::string percentText(double p) { return fmt::sprintf("%.0f%%", p * 100); }

std::string runningStatus(int runningCount) {
    return runningCount > 0 ? fmt::format("{} {}", runningCount, localized("AKTIV")) : localized("AUS");
}

std::string endpointName(const PatchEndpoint& endpoint, const std::vector<AudioDevice>& devices) {
    // A display name that is set wins even when it is empty.
    if (endpoint.displayName) return *endpoint.displayName;
    for (const AudioDevice& device : devices)
        if (device.uid == endpoint.uid) return device.name;
    return endpoint.uid;
}

std::string_view endpointSymbol(const PatchEndpoint& endpoint, Role role, std::string_view ownDeviceUID) {
    if (role == Role::sink) return endpoint.uid == ownDeviceUID ? "square.on.square" : "speaker.wave.2";
    return endpoint.kind == PatchEndpoint::Kind::app ? "app.badge" : "mic";
}

// The order is a contract with the patch row, which takes the captions one after another. The
// outputs' inset depends on a section above; the own device has 6 even when it stands alone.
std::vector<Section> sections(bool hasSources, bool hasOutputs, bool hasOwnDevice) {
    std::vector<Section> shown;
    if (hasSources) shown.push_back({localized("EINGÄNGE"), 0});
    if (hasOutputs) shown.push_back({localized("AUSGÄNGE"), hasSources ? 6 : 0});
    if (hasOwnDevice) shown.push_back({localized("VIRTUELLES GERÄT"), 6});
    return shown;
}

}  // namespace fw::MenuBarRules
