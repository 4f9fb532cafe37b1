// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "App/Hotkeys/HotkeyAction.hpp"
#include "App/Hotkeys/HotkeyBinding.hpp"
#include "App/Hotkeys/HotkeyCard.hpp"
#include "App/Hotkeys/HotkeyTarget.hpp"
#include "App/PatchRuntime/GraphStore.hpp"

/// What the global hotkeys do to the patches of the device store: the seven actions, the card
/// hotkeys and the microphone-wide mute. The device store hands in its patch list (in its order), its
/// selection and the hold state it keeps; nothing here remembers anything between calls.
///
/// A microphone is a source of kind `device` (a hardware input) of any patch; program sources and
/// system audio never are.
/// Thread: main queue.
namespace fw::PatchHotkeys {

using Patches = std::span<const std::unique_ptr<GraphStore>>;

struct Microphone {
    GraphStore* store;
    std::string uid;
};

/// A microphone's mute as a hold action found it at its press. The device store owns its patches
/// alone, so a patch removed while the key is down is gone, and its microphones are skipped at the
/// release.
struct HeldMute {
    GraphStore::WeakRef store;
    std::string uid;
    bool muted = false;
};

/// One entry per hold action that is down now.
using HoldSnapshot = std::map<HotkeyAction, std::vector<HeldMute>>;

/// The selected patch; else the first running one in list order; else the first; else none.
GraphStore* activeDevice(Patches patches, GraphStore* selected);

/// The one patch a target names: a device target whose patch is gone falls back to the active patch,
/// a source target whose patch is gone resolves to none; the other targets are the active patch.
GraphStore* resolve(const HotkeyTarget& target, Patches patches, GraphStore* selected);

/// The microphones a target names: a source target its one (patch, uid), whether or not the patch
/// still has that source, or nothing when the patch is gone; every other target, a device target too,
/// every microphone of every patch, in patch order and source order.
std::vector<Microphone> microphones(const HotkeyTarget& target, Patches patches);

/// Executes an action with its binding: a press, or the release of a hold action.
void perform(HotkeyAction action, bool pressed, const HotkeyBinding& binding, Patches patches,
             GraphStore* selected, HoldSnapshot& holds);

/// A hold action's edge: the press records the target's microphones' mutes, then unmutes them (`open`)
/// or mutes them; the release gives each recorded microphone back the mute it had at the press.
void hold(HotkeyAction action, const HotkeyTarget& target, bool pressed, bool open, Patches patches,
          HoldSnapshot& holds);

/// Moves the patch's output gain by `sign` × `stepPercent` % of fader travel along the taper the user
/// chose (GainTaper), the position kept within 0…2.
void adjustMaster(GraphStore& patch, int stepPercent, float sign);

/// There is a microphone and every one is muted.
bool hardwareSourcesMuted(Patches patches);

/// Mutes every microphone, or unmutes all when all are muted; touches only those that differ. The
/// sources' software mute, never the devices' own input mute.
void toggleHardwareMute(Patches patches);

/// Toggles the card's source mute, sink, chain, or the mute of the pair on the patch's own device;
/// nothing when the patch or the element is gone.
void performCard(const HotkeyCard& card, Patches patches);

/// Whether the card's element is still there; a pair must lie within the own device sink's pairs.
bool cardExists(const HotkeyCard& card, Patches patches);

}  // namespace fw::PatchHotkeys
