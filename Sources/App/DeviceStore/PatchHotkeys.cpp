// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/DeviceStore/PatchHotkeys.hpp"

#include <algorithm>
#include <variant>

#include "App/PatchModel/GainTaper.hpp"
#include "App/PatchRuntime/GraphStore.hpp"

namespace fw::PatchHotkeys {
namespace {

// Carries out hotkeys on the patches handed in. perform sends hold actions to hold, which needs
// both press and release, and runs the others on the press alone, mostly on the one patch resolve
// picks. Microphone mutes go by source kind across all patches unless the target names a source.
// performCard and cardExists look up a card's patch by id and then branch on the kind of element.
// The pointers passed around are borrowed from the caller's list, which must hold no null entries.
GraphStore* patchWithID(Patches patches, const UUID& id) {
    const auto found =
        std::find_if(patches.begin(), patches.end(), [&](const auto& p) { return p->id() == id; });
    return found == patches.end() ? nullptr : found->get();
}

// The pointer points into list, so read what is needed from it before a change to the patch
// republishes that list.
const PatchEndpoint* findEndpoint(const std::vector<PatchEndpoint>& list, std::string_view uid) {
    const auto found =
        std::find_if(list.begin(), list.end(), [&](const PatchEndpoint& e) { return e.uid == uid; });
    return found == list.end() ? nullptr : &*found;
}

bool isMicrophone(const PatchEndpoint& source) {
    return source.kind == PatchEndpoint::Kind::device;
}

bool hasChain(const GraphStore& patch, const UUID& id) {
    return std::any_of(patch.chains().begin(), patch.chains().end(),
                       [&](const FilterChain& c) { return c.id == id; });
}

// The named source is looked up by uid alone, so it toggles whatever its kind. If its patch or the
// source is gone, the key acts on the microphones of all patches.
void toggleMicMute(const HotkeyTarget& target, Patches patches) {
    // A named source toggles alone only while it exists; otherwise the key still does something useful.
    if (const auto* named = std::get_if<HotkeyTarget::Source>(&target.value)) {
        GraphStore* patch = patchWithID(patches, named->device);
        if (const PatchEndpoint* source = patch ? findEndpoint(patch->sources(), named->uid) : nullptr) {
            patch->setSourceMuted(named->uid, !source->muted);
            return;
        }
    }
    toggleHardwareMute(patches);
}

}  // namespace

GraphStore* activeDevice(Patches patches, GraphStore* selected) {
    // The selection is returned without being looked up in patches, so the caller must clear it
    // when that patch is removed.
    if (selected) return selected;
    const auto running =
        std::find_if(patches.begin(), patches.end(), [](const auto& p) { return p->isRunning(); });
    if (running != patches.end()) return running->get();
    return patches.empty() ? nullptr : patches.front().get();
}

GraphStore* resolve(const HotkeyTarget& target, Patches patches, GraphStore* selected) {
    if (const auto* device = std::get_if<HotkeyTarget::Device>(&target.value)) {
        // No return when the patch is gone: control drops out of the chain to the active patch
        // below. The source case returns straight away, even with null, so its key never acts on a
        // different patch.
        if (GraphStore* patch = patchWithID(patches, device->id)) return patch;
    } else if (const auto* source = std::get_if<HotkeyTarget::Source>(&target.value)) {
        return patchWithID(patches, source->device);
    }
    return activeDevice(patches, selected);
}

std::vector<Microphone> microphones(const HotkeyTarget& target, Patches patches) {
    if (const auto* source = std::get_if<HotkeyTarget::Source>(&target.value)) {
        // The source is not checked for existence or kind here; hold looks it up itself before it
        // records a mute.
        if (GraphStore* patch = patchWithID(patches, source->device)) return {{patch, source->uid}};
        return {};
    }
    std::vector<Microphone> all;
    for (const auto& patch : patches)
        for (const PatchEndpoint& s : patch->sources())
            if (isMicrophone(s)) all.push_back({patch.get(), s.uid});
    return all;
}

void perform(HotkeyAction action, bool pressed, const HotkeyBinding& binding, Patches patches,
             GraphStore* selected, HoldSnapshot& holds) {
    // Must come before the test of pressed, or the release of a hold action would be dropped and
    // its microphones would keep the held mute.
    if (isHold(action)) {
        hold(action, binding.target, pressed, action == HotkeyAction::pushToTalk, patches, holds);
        return;
    }
    // The remaining actions toggle or step, so acting on the release too would undo a toggle or
    // double a step.
    if (!pressed) return;
    switch (action) {
        case HotkeyAction::micMute: toggleMicMute(binding.target, patches); break;
        case HotkeyAction::masterMute:
            if (GraphStore* patch = resolve(binding.target, patches, selected))
                patch->setOutputMuted(!patch->outputMuted());
            break;
        case HotkeyAction::masterUp:
        case HotkeyAction::masterDown:
            if (GraphStore* patch = resolve(binding.target, patches, selected))
                adjustMaster(*patch, binding.stepPercent, action == HotkeyAction::masterUp ? 1.0f : -1.0f);
            break;
        case HotkeyAction::patchToggle:
            if (GraphStore* patch = resolve(binding.target, patches, selected)) patch->toggleRun();
            break;
        case HotkeyAction::pushToTalk:
        case HotkeyAction::pushToMute: break;
    }
}

void hold(HotkeyAction action, const HotkeyTarget& target, bool pressed, bool open, Patches patches,
          HoldSnapshot& holds) {
    // The release works from the record and ignores target, so it restores the microphones that
    // were pressed even if the binding names others by now. Without a record there is nothing to
    // restore.
    if (!pressed) {
        const auto entry = holds.find(action);
        if (entry == holds.end()) return;
        for (const HeldMute& held : entry->second)
            if (GraphStore* store = held.store.get()) store->setSourceMuted(held.uid, held.muted);
        holds.erase(entry);
        return;
    }
    const auto mics = microphones(target, patches);
    std::vector<HeldMute> found;
    for (const Microphone& mic : mics)
        if (const PatchEndpoint* source = findEndpoint(mic.store->sources(), mic.uid))
            found.push_back({mic.store->weakRef(), mic.uid, source->muted});
    // The mutes are recorded in full before the first one changes, so the record holds the values
    // from before the press. It keeps weak references because a patch may be removed before the
    // release, while the raw pointers in mics serve this call only.
    holds.insert_or_assign(action, std::move(found));
    // Push-to-talk comes with open true and sets muted to false; push-to-mute comes with open
    // false and sets it to true.
    for (const Microphone& mic : mics) mic.store->setSourceMuted(mic.uid, !open);
}

void adjustMaster(GraphStore& patch, int stepPercent, float sign) {
    // The step is a signed fraction of travel, not a gain: stepPercent 5 with sign -1 passes
    // -0.05, and GainTaper works out the new gain from the current one.
    patch.setOutputGain(
        GainTaper::moved(patch.outputGain(), sign * static_cast<float>(stepPercent) / 100.0f));
}

bool hardwareSourcesMuted(Patches patches) {
    bool any = false;
    for (const auto& patch : patches)
        for (const PatchEndpoint& s : patch->sources()) {
            if (!isMicrophone(s)) continue;
            // One open microphone settles the answer. Without any microphone the loops end with
            // any still false, so an empty set does not count as muted.
            if (!s.muted) return false;
            any = true;
        }
    return any;
}

void toggleHardwareMute(Patches patches) {
    // Decided once for all patches before anything changes. With one microphone muted and one open
    // the target is true and both end muted; the next call finds all muted and opens both.
    const bool target = !hardwareSourcesMuted(patches);
    for (const auto& patch : patches) {
        // Copied: every change republishes the list being walked.
        const std::vector<PatchEndpoint> sources = patch->sources();
        for (const PatchEndpoint& s : sources)
            if (isMicrophone(s)) patch->setSourceMuted(s.uid, target);
    }
}

void performCard(const HotkeyCard& card, Patches patches) {
    GraphStore* patch = patchWithID(patches, card.device());
    if (!patch) return;
    std::visit(
        [&](const auto& c) {
            using Case = std::decay_t<decltype(c)>;
            // The cases have different members (uid, id, pair), so the branch must be chosen at
            // compile time; a plain if would not compile. The last else takes what remains, the
            // pair card.
            if constexpr (std::is_same_v<Case, HotkeyCard::Source>) {
                patch->toggleSourceMuted(c.uid);
            } else if constexpr (std::is_same_v<Case, HotkeyCard::Sink>) {
                patch->toggleSinkEnabled(c.uid);
            } else if constexpr (std::is_same_v<Case, HotkeyCard::Chain>) {
                patch->toggleChainEnabled(c.id);
            } else {
                const std::string own = patch->ownDeviceUID();
                patch->setPairMuted(own, c.pair, !patch->isPairMuted(own, c.pair));
            }
        },
        card.value);
}

bool cardExists(const HotkeyCard& card, Patches patches) {
    GraphStore* patch = patchWithID(patches, card.device());
    if (!patch) return false;
    return std::visit(
        [&](const auto& c) {
            using Case = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<Case, HotkeyCard::Source>) {
                return findEndpoint(patch->sources(), c.uid) != nullptr;
            } else if constexpr (std::is_same_v<Case, HotkeyCard::Sink>) {
                return findEndpoint(patch->sinks(), c.uid) != nullptr;
            } else if constexpr (std::is_same_v<Case, HotkeyCard::Chain>) {
                return hasChain(*patch, c.id);
            } else {
                const PatchEndpoint* own = findEndpoint(patch->sinks(), patch->ownDeviceUID());
                // Pairs count from 0: with a pairCount of 2, pairs 0 and 1 exist and 2 does not.
                // If the patch's own device is not among its sinks, no pair exists.
                return own && c.pair >= 0 && c.pair < own->pairCount;
            }
        },
        card.value);
}

}  // namespace fw::PatchHotkeys
