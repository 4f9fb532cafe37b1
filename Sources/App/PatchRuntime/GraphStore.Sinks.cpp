// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/PatchRuntime/GraphStore.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <tuple>

#include "App/PatchModel/EditRanges.hpp"
#include "App/Shell/AppSoundFeedback.hpp"
#include "FerrowaveCore/AirPlay/AirPlayTarget.hpp"
#include "FerrowaveCore/Logging/FWLog.hpp"
#include "Foundation/Localization.hpp"

namespace fw {
namespace {

using Sound = AppSoundFeedback::Event;
using EditRanges::maxLevel;

// Below this a sink's mix gain has no balance left to keep.
constexpr float kSilentMixGain = 0.0001f;

// The channel gains of the sink at mix gain `g`: a split sink keeps its balance, each channel at most 1.
std::pair<float, float> mixGains(const PatchEndpoint& sink, float g) {
    const float current = std::max(sink.gainL, sink.gainR);
    if (current <= kSilentMixGain) return {g, g};
    const float ratio = g / current;
    return {std::min(sink.gainL * ratio, maxLevel), std::min(sink.gainR * ratio, maxLevel)};
}

}  // namespace

// --- Enabling -------------------------------------------------------------------------------------------

void GraphStore::setSinkEnabled(const std::string& sinkUID, bool enabled) {
    const auto scope = edit();
    // A speaker that gave up as busy or unreachable tries again, also when it is on already: that is
    // how the user asks for a new attempt.
    if (enabled && run_.engine() && isAirPlaySink(sinkUID)) run_.engine()->airPlayRetry(sinkUID);
    if (!assignField(Side::sink, sinkUID, &PatchEndpoint::enabled, enabled)) return;

    // The running matrix keeps a switched-off sink's outputs at gain 0, so it can switch live as long
    // as it was built with the sink and something still carries the patch.
    const auto& matrixSinks = run_.layout().matrixSinkUIDs;
    const bool inRunningMatrix = std::find(matrixSinks.begin(), matrixSinks.end(), sinkUID) != matrixSinks.end();
    const bool carrying = std::any_of(document_.sinks().begin(), document_.sinks().end(),
                                      [](const PatchEndpoint& s) { return s.enabled && s.connected; });
    if (isRunning_ && run_.engine() && run_.matrixUnit() && inRunningMatrix && carrying) {
        FWLog::info(FWLog::Category::graph, fmt::format("Sink-Toggle[{}] {} → {} — live, ohne Rebuild", document_.name(),
                                                        sinkUID, enabled ? "an" : "aus"));
        run_.engine()->applyMatrixRoutes(resolveRoutes());
        updateWarning();
        notifyMutation();
        return;
    }
    structuralEnding("Sink-Toggle " + sinkUID);
}

void GraphStore::toggleSinkEnabled(const std::string& sinkUID) {
    const auto scope = edit();
    if (const PatchEndpoint* s = sink(sinkUID)) setSinkEnabled(sinkUID, !s->enabled);
}

// --- Mix gain and mute ----------------------------------------------------------------------------------

void GraphStore::setSinkMixGain(const std::string& sinkUID, float gain) {
    const auto scope = edit();
    const float g = limitedGain(Preview::Of::sinkMix, gain);
    storeGain(
        {.of = Preview::Of::sinkMix, .uid = sinkUID},
        [&] {
            return editSink(sinkUID, [g](PatchEndpoint& s) {
                if (std::max(s.gainL, s.gainR) == g) return false;
                std::tie(s.gainL, s.gainR) = mixGains(s, g);
                return true;
            });
        },
        [this] { matrixEnding(); });
}

std::array<float, 2> GraphStore::playedMixGains(const PatchEndpoint& sink) const {
    if (const auto previewed = run_.previewed(Preview::Of::sinkMix, sink.uid)) {
        const auto [left, right] = mixGains(sink, *previewed);
        return {left, right};
    }
    return {run_.previewed(Preview::Of::sinkChannel, sink.uid, 0).value_or(sink.gainL),
            run_.previewed(Preview::Of::sinkChannel, sink.uid, 1).value_or(sink.gainR)};
}

float GraphStore::sinkMixGain(const std::string& sinkUID) const {
    const PatchEndpoint* s = sink(sinkUID);
    return s ? std::max(s->gainL, s->gainR) : 1.0f;
}

void GraphStore::setSinkChannelMixGain(const std::string& sinkUID, int channel, float gain) {
    const auto scope = edit();
    const auto field = channel == 0 ? &PatchEndpoint::gainL : &PatchEndpoint::gainR;
    storeGain(
        {.of = Preview::Of::sinkChannel, .uid = sinkUID, .pair = channel == 0 ? 0 : 1},
        [&] { return assignField(Side::sink, sinkUID, field, limitedGain(Preview::Of::sinkChannel, gain)); },
        [this] { matrixEnding(); });
}

void GraphStore::setSinkMuted(const std::string& sinkUID, bool muted) {
    const auto scope = edit();
    if (assignField(Side::sink, sinkUID, &PatchEndpoint::muted, muted)) matrixEnding();
}

// --- Device services --------------------------------------------------------------------------------------

void GraphStore::setSinkHoldSampleRate(const std::string& sinkUID, std::optional<double> rate) {
    const auto scope = edit();
    if (!editSink(sinkUID, [rate](PatchEndpoint& s) {
            s.holdSampleRate = rate;
            return true;
        }))
        return;
    // A new hold is tried at once, not after the retry interval of the old one.
    holdAttempts_.erase(sinkUID);
    notifyMutation();
    enforceHeldSampleRates();
}

void GraphStore::setSinkExclusive(const std::string& sinkUID, bool exclusive) {
    const auto scope = edit();
    if (!assignField(Side::sink, sinkUID, &PatchEndpoint::exclusiveWhenConnected, exclusive)) return;
    notifyMutation();
    enforceExclusiveOutputs();
}

// --- Fader range, tint and icon ---------------------------------------------------------------------------

void GraphStore::setSinkGainScale(const std::string& sinkUID, float scale) {
    const auto scope = edit();
    if (assignField(Side::sink, sinkUID, &PatchEndpoint::gainScaleMax, EditRanges::faderScale(scale)))
        notifyMutation();
}

float GraphStore::gainScale(const std::string& sinkUID) const {
    const PatchEndpoint* s = sink(sinkUID);
    return s ? s->gainScaleMax : 1.0f;
}

void GraphStore::setSinkTint(const std::string& sinkUID, std::optional<std::string> key) {
    const auto scope = edit();
    setCardKey(Side::sink, sinkUID, &PatchEndpoint::tintKey, std::move(key));
}

void GraphStore::setSinkIcon(const std::string& sinkUID, std::optional<std::string> key) {
    const auto scope = edit();
    setCardKey(Side::sink, sinkUID, &PatchEndpoint::iconKey, std::move(key));
}

// --- Adding, removing, replacing --------------------------------------------------------------------------

void GraphStore::addSink(const std::string& deviceUID) {
    const auto scope = edit();
    if (deviceUID.empty() || sink(deviceUID) || refusedAsFeedback(Side::sink, deviceUID)) return;
    // A plain device on both sides is allowed; the warning line says so (updateWarning).
    const auto device = outputDevice(deviceUID);
    appendEndpoint(Side::sink,
                   PatchEndpoint{.uid = deviceUID,
                                 .kind = PatchEndpoint::Kind::device,
                                 .displayName = device ? std::optional(device->name) : std::nullopt});
    rewire(Routing::routesForNewSink(document_, deviceUID));
    structuralEnding();
}

void GraphStore::addAirPlaySink(const std::string& deviceID, const std::string& name) {
    const auto scope = edit();
    const std::string uid = AirPlayTarget::uid(deviceID);
    if (deviceID.empty() || sink(uid)) return;
    appendEndpoint(
        Side::sink,
        PatchEndpoint{
            .uid = uid, .kind = PatchEndpoint::Kind::airplay, .displayName = name, .airPlayVolume = 0.5f});
    syncAirPlayVolumeState();
    rewire(Routing::routesForNewSink(document_, uid));
    structuralEnding();
}

void GraphStore::removeSink(const std::string& sinkUID) {
    const auto scope = edit();
    // The patch's own device always stays: its pairs are the patch's lanes.
    if (sinkUID == ownDeviceUID() || !sink(sinkUID)) return;
    removeEndpoint(Side::sink, sinkUID);
    structuralEnding();
}

void GraphStore::replaceSink(const std::string& sinkUID, const std::string& newUID) {
    const auto scope = edit();
    // The own device is as irreplaceable as it is irremovable.
    if (newUID.empty() || sinkUID == ownDeviceUID() || !sink(sinkUID) || sink(newUID) ||
        refusedAsFeedback(Side::sink, newUID))
        return;
    // The sink's cables, group, place in the exclusive restore list and role as echo reference stay
    // with it; the route sync would otherwise drop its cables as orphans.
    renameEndpoint(Side::sink, sinkUID, newUID);
    if (auto restore = document_.exclusiveRestoreUIDs()) {
        std::replace(restore->begin(), restore->end(), sinkUID, newUID);
        edit().setExclusiveRestoreUIDs(std::move(restore));
    }
    auto sources = document_.sources();
    for (auto& s : sources)
        if (s.echoOutputUID == sinkUID) s.echoOutputUID = newUID;
    if (sources != document_.sources()) setSources(std::move(sources));
    structuralEnding();
}

// --- Queries ----------------------------------------------------------------------------------------------

bool GraphStore::isAirPlaySink(const std::string& sinkUID) const {
    const PatchEndpoint* s = sink(sinkUID);
    return s && s->kind == PatchEndpoint::Kind::airplay;
}

std::string GraphStore::airPlayStatusText(const std::string& sinkUID) const {
    using State = AirPlaySinkFeeder::State;
    if (!isAirPlayPresent(sinkUID)) return localized("nicht im Netz");
    const auto found = airPlayStates_.find(sinkUID);
    switch (found == airPlayStates_.end() ? State::waitingForSound : found->second) {
        case State::waitingForSound: return localized("wartet auf Ton");
        case State::connecting: return localized("verbindet …");
        case State::playing: return localized("spielt");
        case State::busy: return localized("belegt — Ton pausiert");
        case State::unreachable: return localized("nicht erreichbar");
    }
    return localized("wartet auf Ton");
}

}  // namespace fw
