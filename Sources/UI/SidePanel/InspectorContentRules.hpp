// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "App/Hotkeys/HotkeyCard.hpp"
#include "App/PatchModel/ElementRef.hpp"
#include "App/PatchModel/RouteConfig.hpp"

namespace fw {

class GlobalHotkeys;
class GraphStore;
struct PatchSnapshot;

/// What the source, output and channel-pair inspectors and the card hotkey section show in which state,
/// and what their controls read and write, without a screen. Every function reads the patch as a
/// snapshot shows it; the toggles change it through one store operation each.
/// Thread: main queue.
namespace InspectorContentRules {

/// A linear value as the inspector's sliders show it: the nearest whole percent, a space, "%".
std::string percentText(double value);
/// The range picker's segment for a stored fader top: 2 from 1.5 on, else 1.
int rangeSegment(float gainScaleMax);

// --- Source -----------------------------------------------------------------------------------------

/// The sections of a source's inspector, top to bottom.
struct SourceSections {
    /// "QUELLE" and "AUTO-PEGEL": while the source is in the patch.
    bool source = false;
    /// "HARDWARE-DSP": the microphone has a hardware-DSP model.
    bool hardwareDSP = false;
    /// "HARDWARE": the input device's headphone volume, where no hardware-DSP model stands.
    bool headphone = false;
    /// Ducking and echo cancellation: a device input in the patch.
    bool deviceInput = false;
    /// The "Ziel-Pegel" row: levelling is on.
    bool levellingTarget = false;
    friend bool operator==(const SourceSections&, const SourceSections&) = default;
};
SourceSections sourceSections(const PatchSnapshot& patch, const std::string& uid);

/// The input device reports a mute of its own: the switch then mutes the device, not the mix.
bool hasHardwareMute(const PatchSnapshot& patch, const std::string& uid);
/// "Mikro stumm" with a hardware mute, else "Mix stumm".
std::string sourceMuteLabel(const PatchSnapshot& patch, const std::string& uid);
/// The switch's value: the device's mute, or the source's in the mix (false when gone).
bool sourceMuted(const PatchSnapshot& patch, const std::string& uid);
/// Flips what the switch shows, whatever the switch showed last.
void toggleSourceMute(const PatchSnapshot& patch, GraphStore& store, const std::string& uid);
/// The headphone volume of the input device, 1 when it reports none.
float headphoneVolume(const PatchSnapshot& patch, const std::string& uid);

/// Routes that leave the source itself, in the store's order.
std::vector<RouteConfig> sourceRoutes(const PatchSnapshot& patch, const std::string& uid);

// --- Output -----------------------------------------------------------------------------------------

/// The optional blocks of an output's "OUTPUT-MIX" section.
struct OutputBlocks {
    /// The speaker's AirPlay state and its note.
    bool airPlay = false;
    /// "48 kHz halten": the output's device is a Bluetooth one present now.
    bool holdRate = false;
    /// "Exklusiv, wenn verbunden": anything but the own device and AirPlay speakers.
    bool exclusive = false;
    friend bool operator==(const OutputBlocks&, const OutputBlocks&) = default;
};
OutputBlocks outputBlocks(const PatchSnapshot& patch, const std::string& uid);
/// "AirPlay · " and the speaker's state.
std::string airPlayLine(const PatchSnapshot& patch, const std::string& uid);
bool holdsSampleRate(const PatchSnapshot& patch, const std::string& uid);
bool isExclusive(const PatchSnapshot& patch, const std::string& uid);
/// The fader top of a sink, 1 when it is gone.
float sinkGainScale(const PatchSnapshot& patch, const std::string& uid);
/// Routes that arrive at the output, in the store's order.
std::vector<RouteConfig> outputRoutes(const PatchSnapshot& patch, const std::string& uid);
/// "→ " and the name of the output's pair the route feeds.
std::string pairDetail(const PatchSnapshot& patch, const std::string& sinkUID, int pair);

// --- Channel pair -----------------------------------------------------------------------------------

/// Routes from sources and chains into the pair of the own device; lane-to-lane routes are not among them.
std::vector<RouteConfig> laneIncoming(const PatchSnapshot& patch, int pair);
/// Routes that leave the pair, whatever their target.
std::vector<RouteConfig> laneMonitors(const PatchSnapshot& patch, int pair);
/// Flips the pair's mute from what the store holds now.
void toggleLaneMute(const PatchSnapshot& patch, GraphStore& store, int pair);

// --- Card hotkey ------------------------------------------------------------------------------------

/// The card a global hotkey of the selection toggles; none for routes and link groups.
std::optional<HotkeyCard> hotkeyCard(const ElementRef& selection, const UUID& patchID);
/// The sentence on what the card's hotkey does.
std::string hotkeyAction(const HotkeyCard& card);

/// The notice under the recorder row.
struct HotkeyNote {
    enum class Tint { warn, alert, secondary };
    std::string text;
    std::string symbol;
    Tint tint = Tint::secondary;
    friend bool operator==(const HotkeyNote&, const HotkeyNote&) = default;
};
/// The first that applies: another owner of the keys, a refused registration, hotkeys switched off.
std::optional<HotkeyNote> hotkeyNote(const std::optional<std::string>& conflict, bool failed, bool enabled);
/// The notice for the card as the registry holds it now.
std::optional<HotkeyNote> hotkeyNote(GlobalHotkeys& hotkeys, const HotkeyCard& card);

}  // namespace InspectorContentRules
}  // namespace fw
