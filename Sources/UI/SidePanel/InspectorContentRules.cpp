// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SidePanel/InspectorContentRules.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <fmt/format.h>

#include "App/Hotkeys/GlobalHotkeys.hpp"
#include "App/PatchRuntime/GraphStore.hpp"
#include "Foundation/Localization.hpp"
#include "UI/PatchView/PatchSnapshot.hpp"

namespace fw::InspectorContentRules {
namespace {

// Derives what the inspectors show, and what their switches write, from a patch snapshot, and
// keeps no state of its own. A lookup that finds nothing becomes a default such as false, 1 or an
// empty text, so callers need not check whether an element still exists. Route lists are filtered
// copies in the snapshot's order. The label, value and toggle of a source's mute rest on one test
// for a hardware mute. For hotkeys, a selection first becomes a card, and the registry's state for
// that card is then reduced to at most one notice.
std::vector<RouteConfig> routesWhere(const PatchSnapshot& patch, auto keep) {
    std::vector<RouteConfig> result;
    std::copy_if(patch.routes.begin(), patch.routes.end(), std::back_inserter(result), keep);
    return result;
}

}  // namespace

// NaN and the infinities read as "0 %", since std::lround has no defined result for them. A value
// of 0.125 becomes 12.5 and reads "13 %".
std::string percentText(double value) {
    // Halves away from zero, as std::lround rounds.
    return fmt::format("{} %", std::isfinite(value) ? std::lround(value * 100.0) : 0L);
}

// 1.49 gives 1 and 1.5 gives 2; NaN fails the comparison and gives 1.
int rangeSegment(float gainScaleMax) { return gainScaleMax >= 1.5f ? 2 : 1; }

SourceSections sourceSections(const PatchSnapshot& patch, const std::string& uid) {
    const PatchEndpoint* source = patch.source(uid);
    const InputControls* controls = patch.hardware.inputControls(uid);
    SourceSections sections;
    sections.source = source != nullptr;
    sections.hardwareDSP = patch.hardwareDSPModel(uid) != nullptr;
    // A DSP model suppresses this section even when the device reports headphone support. An unset
    // support flag counts as no.
    sections.headphone = !sections.hardwareDSP && controls && controls->headphoneSupported.value_or(false);
    sections.deviceInput = source && source->kind == PatchEndpoint::Kind::device;
    sections.levellingTarget = source && source->agcEnabled;
    return sections;
}

bool hasHardwareMute(const PatchSnapshot& patch, const std::string& uid) {
    const InputControls* controls = patch.hardware.inputControls(uid);
    return controls && controls->muteSupported.value_or(false);
}

std::string sourceMuteLabel(const PatchSnapshot& patch, const std::string& uid) {
    return localized(hasHardwareMute(patch, uid) ? "Mikro stumm" : "Mix stumm");
}

bool sourceMuted(const PatchSnapshot& patch, const std::string& uid) {
    // The pointer needs no second check, because hasHardwareMute() is true only when this uid has
    // controls. A device that supports a mute but has no state set reads as not muted.
    if (hasHardwareMute(patch, uid)) return patch.hardware.inputControls(uid)->muted.value_or(false);
    const PatchEndpoint* source = patch.source(uid);
    return source && source->muted;
}

// Branches on the same test as sourceMuted(), so a click changes the very mute the switch shows.
// The store gets only the uid, not the wanted state.
void toggleSourceMute(const PatchSnapshot& patch, GraphStore& store, const std::string& uid) {
    if (hasHardwareMute(patch, uid))
        store.toggleInputHWMute(uid);
    else
        store.toggleSourceMuted(uid);
}

float headphoneVolume(const PatchSnapshot& patch, const std::string& uid) {
    const InputControls* controls = patch.hardware.inputControls(uid);
    return controls && controls->headphoneVolume ? *controls->headphoneVolume : 1.0f;
}

std::vector<RouteConfig> sourceRoutes(const PatchSnapshot& patch, const std::string& uid) {
    // The optional is tested before it is read, which leaves out routes that have no source of
    // their own.
    return routesWhere(patch, [&](const RouteConfig& r) { return r.fromSource && *r.fromSource == uid; });
}

OutputBlocks outputBlocks(const PatchSnapshot& patch, const std::string& uid) {
    OutputBlocks blocks;
    const PatchEndpoint* sink = patch.sink(uid);
    blocks.airPlay = sink && sink->kind == PatchEndpoint::Kind::airplay;
    const AudioDevice* device = patch.outputDevice(uid);
    blocks.holdRate = device && device->isBluetooth();
    // Needs airPlay from above. A uid without a sink has airPlay false, so this block is still
    // offered for it unless it is the own device.
    blocks.exclusive = uid != patch.ownUID() && !blocks.airPlay;
    return blocks;
}

std::string airPlayLine(const PatchSnapshot& patch, const std::string& uid) {
    const auto found = patch.airPlayStatus.find(uid);
    return localizedFormat("AirPlay · %s", found == patch.airPlayStatus.end() ? std::string() : found->second);
}

// Only the presence of a stored rate counts, not its number.
bool holdsSampleRate(const PatchSnapshot& patch, const std::string& uid) {
    const PatchEndpoint* sink = patch.sink(uid);
    return sink && sink->holdSampleRate.has_value();
}

bool isExclusive(const PatchSnapshot& patch, const std::string& uid) {
    const PatchEndpoint* sink = patch.sink(uid);
    return sink && sink->exclusiveWhenConnected;
}

float sinkGainScale(const PatchSnapshot& patch, const std::string& uid) {
    const PatchEndpoint* sink = patch.sink(uid);
    return sink ? sink->gainScaleMax : 1.0f;
}

std::vector<RouteConfig> outputRoutes(const PatchSnapshot& patch, const std::string& uid) {
    return routesWhere(patch, [&](const RouteConfig& r) { return r.toUID == uid; });
}

std::string pairDetail(const PatchSnapshot& patch, const std::string& sinkUID, int pair) {
    return "→ " + patch.pairName(sinkUID, pair);
}

std::vector<RouteConfig> laneIncoming(const PatchSnapshot& patch, int pair) {
    const std::string own = patch.ownUID();
    // Both device and pair must match, since pairs are numbered per output and another output can
    // have a pair of the same number.
    return routesWhere(patch, [&](const RouteConfig& r) { return !r.fromPair && r.toUID == own && r.toPair == pair; });
}

// The target is not tested, so a route from pair 0 to pair 1 of the own device appears here for
// pair 0, yet not in laneIncoming() for pair 1.
std::vector<RouteConfig> laneMonitors(const PatchSnapshot& patch, int pair) {
    return routesWhere(patch, [&](const RouteConfig& r) { return r.fromPair && *r.fromPair == pair; });
}

void toggleLaneMute(const PatchSnapshot& patch, GraphStore& store, int pair) {
    const std::string own = patch.ownUID();
    // The new state is computed from the given snapshot, so two calls with the same snapshot write
    // the same value.
    store.setPairMuted(own, pair, !patch.isPairMuted(own, pair));
}

std::optional<HotkeyCard> hotkeyCard(const ElementRef& selection, const UUID& patchID) {
    switch (selection.kind) {
        case ElementRef::Kind::source: return HotkeyCard::source(patchID, selection.uid);
        case ElementRef::Kind::output: return HotkeyCard::sink(patchID, selection.uid);
        case ElementRef::Kind::chain: return HotkeyCard::chain(patchID, selection.id);
        case ElementRef::Kind::lane: return HotkeyCard::pair(patchID, selection.pair);
        case ElementRef::Kind::route:
        case ElementRef::Kind::group: return std::nullopt;
    }
    // Reached when the kind matches no case above. The switch has no default, so a compiler that
    // checks enum switches can point out a kind left out.
    return std::nullopt;
}

std::string hotkeyAction(const HotkeyCard& card) {
    // The numbers are positions of the alternatives in the card's variant. Reordering them there
    // would swap these sentences without a compile error.
    switch (card.value.index()) {
        case 0: return localized("Schaltet diese Quelle stumm bzw. wieder auf.");
        case 1: return localized("Schaltet diesen Ausgang ein bzw. aus.");
        case 2: return localized("Schaltet diese Filterkette ein bzw. aus.");
        default: return localized("Schaltet dieses Kanalpaar stumm bzw. wieder auf.");
    }
}

std::optional<HotkeyNote> hotkeyNote(const std::optional<std::string>& conflict, bool failed, bool enabled) {
    if (conflict)
        return HotkeyNote{localizedFormat("Auch belegt mit: %s", *conflict), "exclamationmark.triangle.fill",
                          HotkeyNote::Tint::warn};
    if (failed)
        return HotkeyNote{localized("Konnte nicht registriert werden — vermutlich von einer anderen App oder vom "
                                    "System belegt."),
                          "xmark.octagon.fill", HotkeyNote::Tint::alert};
    if (!enabled)
        return HotkeyNote{localized("Globale Kurzbefehle sind in den Einstellungen ausgeschaltet."), "info.circle.fill",
                          HotkeyNote::Tint::secondary};
    return std::nullopt;
}

std::optional<HotkeyNote> hotkeyNote(GlobalHotkeys& hotkeys, const HotkeyCard& card) {
    const auto binding = hotkeys.cardBinding(card);
    std::optional<std::string> conflict;
    bool failed = false;
    // Without a binding there is no conflict or failure to look up, but the notice that hotkeys
    // are switched off can still appear.
    if (binding) {
        // Only the keys are compared; target and step are fillers.
        const HotkeyBinding keys{.keyCode = binding->keyCode, .modifiers = binding->modifiers};
        conflict = hotkeys.conflictLabel(keys, std::nullopt, card);
        failed = hotkeys.failedCards().contains(binding->id);
    }
    return hotkeyNote(conflict, failed, hotkeys.isEnabled());
}

}  // namespace fw::InspectorContentRules
