// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/PatchRuntime/GraphStore.hpp"

#include <algorithm>

#include "App/PatchModel/EditRanges.hpp"
#include "App/PatchModel/HardwareDSPStatusModel.hpp"
#include "App/Shell/AppSoundFeedback.hpp"
#include "FerrowaveCore/Devices/DeviceControls.hpp"
#include "Foundation/Localization.hpp"

namespace fw {
namespace {

using Sound = AppSoundFeedback::Event;
using EditRanges::maxGain;
using EditRanges::maxLevel;

}  // namespace

// --- Gains, mutes and flags -------------------------------------------------------------------------

void GraphStore::setSourceGain(const std::string& sourceUID, float gain) {
    // Both channels get the same limited value, so a left/right difference is lost: 0.5 and 0.8
    // with a gain of 0.6 become 0.6 and 0.6. The value is limited once, before the lambda, so the
    // comparison and the store use the same number.
    const auto scope = edit();
    const float g = limitedGain(Preview::Of::source, gain);
    storeGain(
        {.of = Preview::Of::source, .uid = sourceUID},
        [&] {
            // Returning false tells editSource that nothing changed. Both channels must already
            // hold the value for that: 0.6 and 0.8 with a gain of 0.6 still counts as a change,
            // because the right channel moves.
            return editSource(sourceUID, [g](PatchEndpoint& s) {
                if (s.gainL == g && s.gainR == g) return false;
                s.gainL = g;
                s.gainR = g;
                return true;
            });
        },
        [this] { gainsEnding(); });
}

// Channel 0 is the left gain and every other number the right one. The preview key is folded the
// same way, so channel 3 writes gainR and is filed under pair 1; field and key must keep agreeing.
void GraphStore::setSourceChannelGain(const std::string& sourceUID, int channel, float gain) {
    const auto scope = edit();
    const auto field = channel == 0 ? &PatchEndpoint::gainL : &PatchEndpoint::gainR;
    storeGain(
        {.of = Preview::Of::sourceChannel, .uid = sourceUID, .pair = channel == 0 ? 0 : 1},
        [&] {
            return assignField(Side::source, sourceUID, field, limitedGain(Preview::Of::sourceChannel, gain));
        },
        [this] { gainsEnding(); });
}

void GraphStore::setSourceMuted(const std::string& sourceUID, bool muted) {
    const auto scope = edit();
    if (assignField(Side::source, sourceUID, &PatchEndpoint::muted, muted)) gainsEnding();
}

void GraphStore::toggleSourceMuted(const std::string& sourceUID) {
    const auto scope = edit();
    if (const PatchEndpoint* s = source(sourceUID)) setSourceMuted(sourceUID, !s->muted);
}

// Takes one of two endings. A stopped patch has no live gains to adjust and goes through the
// structural ending; a running one only gets new source gains and a fresh warning line. When
// assignField reports false, neither happens.
void GraphStore::setSourceEnabled(const std::string& sourceUID, bool enabled) {
    const auto scope = edit();
    if (!assignField(Side::source, sourceUID, &PatchEndpoint::enabled, enabled)) return;
    if (!isRunning_) {
        structuralEnding();
        return;
    }
    // A disabled source keeps its engine slot at gain 0, so switching it is live.
    applySourceGains();
    updateWarning();
    notifyMutation();
}

void GraphStore::toggleSourceEnabled(const std::string& sourceUID) {
    const auto scope = edit();
    if (const PatchEndpoint* s = source(sourceUID)) setSourceEnabled(sourceUID, !s->enabled);
}

void GraphStore::toggleSourceSplit(const std::string& sourceUID) {
    const auto scope = edit();
    // Joining the channels takes the louder side for both, so 0.4 and 0.9 become 0.9 and 0.9.
    // Splitting leaves the two gains as they are, which is why only the joined case sends gains to
    // the engine.
    bool joined = false;
    const bool found = editSource(sourceUID, [&joined](PatchEndpoint& s) {
        s.splitVolume = !s.splitVolume;
        joined = !s.splitVolume;
        if (joined) s.gainL = s.gainR = std::max(s.gainL, s.gainR);
        return true;
    });
    if (!found) return;
    if (joined) applySourceGains();
    notifyMutation();
}

// Both settings are optional and an absent one keeps its stored value. An unknown source ends the
// call before the levelling preview is taken or anything is sent.
void GraphStore::setSourceAGC(const std::string& sourceUID, std::optional<bool> enabled,
                              std::optional<float> target) {
    const auto scope = edit();
    if (!source(sourceUID)) return;
    run_.takeGainPreview(Preview::Of::levellingTarget, sourceUID);
    if (enabled || target) {
        // Returns true without comparing, so values equal to the stored ones are written again;
        // the calls after it run in either case.
        editSource(sourceUID, [&](PatchEndpoint& s) {
            if (enabled) s.agcEnabled = *enabled;
            if (target) s.agcTarget = EditRanges::ceilingFirst(*target, maxLevel);
            return true;
        });
    }
    // Handed over even when nothing was given: a caller may use it to re-send the levelling.
    applySourceAGC();
    notifyMutation();
}

void GraphStore::setSourceGainScale(const std::string& sourceUID, float scale) {
    const auto scope = edit();
    // Only the range of the card's fader: nothing reaches the engine.
    if (assignField(Side::source, sourceUID, &PatchEndpoint::gainScaleMax, EditRanges::faderScale(scale)))
        notifyMutation();
}

void GraphStore::setSourceTint(const std::string& sourceUID, std::optional<std::string> key) {
    const auto scope = edit();
    setCardKey(Side::source, sourceUID, &PatchEndpoint::tintKey, std::move(key));
}

void GraphStore::setSourceIcon(const std::string& sourceUID, std::optional<std::string> key) {
    const auto scope = edit();
    setCardKey(Side::source, sourceUID, &PatchEndpoint::iconKey, std::move(key));
}

// --- The input device behind a source -----------------------------------------------------------------

void GraphStore::setInputVolume(const std::string& deviceUID, float volume) {
    // The device is set first and the stored controls follow only if it accepted the value. A
    // missing device or a refused set therefore leaves the displayed volume as it was and plays no
    // sound.
    const auto scope = edit();
    const auto device = inputDevice(deviceUID);
    if (!device) return;
    const float v = EditRanges::ceilingFirst(volume, maxLevel);
    if (!DeviceVolume::set(device->id, v, HALScope::input)) return;
    editInputControls(deviceUID, [v](InputControls& c) { c.volume = v; });
    services_.sounds.play(Sound::volumeChanged);
}

void GraphStore::setInputHeadphoneVolume(const std::string& deviceUID, float volume) {
    const auto scope = edit();
    // The headphone output belongs to the same device as the microphone, so the device is looked
    // up as an input but its volume is set in the output scope.
    const auto device = inputDevice(deviceUID);
    if (!device) return;
    const float v = EditRanges::floorFirst(volume, maxLevel);
    if (!DeviceVolume::set(device->id, v, HALScope::output)) return;
    editInputControls(deviceUID, [v](InputControls& c) { c.headphoneVolume = v; });
    services_.sounds.play(Sound::volumeChanged);
}

void GraphStore::toggleInputHWMute(const std::string& deviceUID) {
    const auto scope = edit();
    const auto device = inputDevice(deviceUID);
    if (!device) return;
    // The new state is the opposite of the last known one. With no controls read yet, or a device
    // that gave no mute value, the input counts as unmuted and the first toggle mutes it.
    const InputControls* known = hardware_.inputControls(deviceUID);
    const bool mute = !(known && known->muted.value_or(false));
    if (!DeviceMute::set(device->id, mute, HALScope::input)) return;
    // A muted input is silent at once.
    if (editInputControls(deviceUID, [mute](InputControls& c) { c.muted = mute; })) applySourceGains();
}

void GraphStore::toggleInputPlayThru(const std::string& deviceUID) {
    const auto scope = edit();
    const auto device = inputDevice(deviceUID);
    if (!device) return;
    // As with the mute, an unknown play-through state counts as off, so the first toggle switches
    // it on. The stored state changes only after the device has taken the new one.
    const InputControls* known = hardware_.inputControls(deviceUID);
    const bool on = !(known && known->playThru.value_or(false));
    if (!DevicePlayThru::set(device->id, on)) return;
    editInputControls(deviceUID, [on](InputControls& c) { c.playThru = on; });
}

// --- Adding, removing, replacing ------------------------------------------------------------------------

void GraphStore::addSource(const std::string& deviceUID) {
    const auto scope = edit();
    // The feedback test stands last because it sets an error message when it refuses. An empty UID
    // or a source that is already in the patch returns silently before it.
    if (deviceUID.empty() || source(deviceUID) || refusedAsFeedback(Side::source, deviceUID)) return;
    // A plain device on both sides is allowed; the warning line says so (updateWarning).
    const auto device = inputDevice(deviceUID);
    // A device that is not connected is added all the same, by its UID and without a display name.
    appendEndpoint(Side::source,
                   PatchEndpoint{.uid = deviceUID,
                                 .kind = PatchEndpoint::Kind::device,
                                 .displayName = device ? std::optional(device->name) : std::nullopt});
    // The routes are worked out from the document, so the new source has to be in it before this
    // call.
    rewire(Routing::routesForNewSource(document_, deviceUID));
    structuralEnding();
}

void GraphStore::addAppSource(const std::string& bundleID, const std::string& name) {
    const auto scope = edit();
    // Program sources are told apart by bundle ID, and a second one with the same ID is ignored.
    // The loopback test of addSource has no part here, as it concerns devices.
    if (bundleID.empty() || source(bundleID)) return;
    appendEndpoint(Side::source,
                   PatchEndpoint{.uid = bundleID, .kind = PatchEndpoint::Kind::app, .displayName = name});
    rewire(Routing::routesForNewSource(document_, bundleID));
    structuralEnding();
}

void GraphStore::addSystemAudioSource() {
    const auto scope = edit();
    addAppSource(std::string(systemAudioUID), localized("System-Audio"));
}

void GraphStore::removeSource(const std::string& sourceUID) {
    const auto scope = edit();
    if (!source(sourceUID)) return;
    // The hardware model is filed under the source's UID, so it is stopped and dropped while that
    // UID still names a source of the patch.
    removeHardwareDSPModel(sourceUID);
    removeEndpoint(Side::source, sourceUID);
    structuralEnding();
}

void GraphStore::replaceSource(const std::string& sourceUID, const std::string& newUID) {
    const auto scope = edit();
    // Replacing a source by itself ends here too, since source(newUID) then finds the source
    // itself. The feedback test comes last, as in addSource, because of the message it sets.
    if (newUID.empty() || !source(sourceUID) || source(newUID) || refusedAsFeedback(Side::source, newUID))
        return;
    // The model observes the old device, so it is dropped and not carried over to the new UID.
    removeHardwareDSPModel(sourceUID);
    // The source's cables and group stay with it; the route sync would otherwise drop them as orphans.
    renameEndpoint(Side::source, sourceUID, newUID);
    structuralEnding();
}

// --- Helpers shared with the sink side -----------------------------------------------------------------

bool GraphStore::editEndpoint(Side side, std::string_view uid,
                              const std::function<bool(PatchEndpoint&)>& change) {
    // The change is tried on a copy. If the lambda returns false, the document stays untouched and
    // no setter runs; true comes back only when the endpoint was found and the change was stored.
    const auto& list = side == Side::source ? document_.sources() : document_.sinks();
    const auto found =
        std::find_if(list.begin(), list.end(), [&](const PatchEndpoint& e) { return e.uid == uid; });
    if (found == list.end()) return false;
    PatchEndpoint edited = *found;
    if (!change(edited)) return false;
    // The position is taken while the iterator is still valid; the setters below may alter the
    // list it points into.
    const auto index = static_cast<std::size_t>(found - list.begin());
    if (side == Side::source)
        edit().setSource(index, std::move(edited));
    else
        edit().setSink(index, std::move(edited));
    return true;
}

void GraphStore::appendEndpoint(Side side, PatchEndpoint endpoint) {
    // A copy on purpose: the document's list is changed only through the setter, which gets the
    // whole new list.
    auto list = side == Side::source ? document_.sources() : document_.sinks();
    list.push_back(std::move(endpoint));
    if (side == Side::source)
        setSources(std::move(list));
    else
        setSinks(std::move(list));
}

void GraphStore::removeEndpoint(Side side, const std::string& uid) {
    auto list = side == Side::source ? document_.sources() : document_.sinks();
    std::erase_if(list, [&](const PatchEndpoint& e) { return e.uid == uid; });
    if (side == Side::source)
        setSources(std::move(list));
    else
        setSinks(std::move(list));
    // Group membership is cleaned on a copy and handed over only if it differs, so removing an
    // ungrouped endpoint sets no groups.
    auto groups = document_.linkGroups();
    for (auto& group : groups) std::erase(group.memberUIDs, uid);
    if (groups != document_.linkGroups()) setLinkGroups(std::move(groups));
    // Its routes go with it, not at the next start: a restart is to change nothing.
    rewire(Routing::removeEndpoint(document_, side == Side::source, uid));
}

void GraphStore::setCardKey(Side side, std::string_view uid, std::optional<std::string> PatchEndpoint::*field,
                            std::optional<std::string> key) {
    // The key is moved out inside the lambda, which is sound only because editEndpoint calls it at
    // most once. An empty optional clears the stored key. The lambda returns true even for an
    // equal key, so a found card is followed by a notification.
    if (editEndpoint(side, uid, [&](PatchEndpoint& e) {
            e.*field = std::move(key);
            return true;
        }))
        notifyMutation();
}

// Returns true when the endpoint must not be added, with the error message already set, so callers
// just stop. Only loopback devices can be refused. The nearer case is tested first: the same
// device on both sides of this patch.
bool GraphStore::refusedAsFeedback(Side side, const std::string& uid) {
    if (!PatchDocument::isLoopbackDevice(uid)) return false;
    const bool onOtherSide = side == Side::source ? sink(uid) != nullptr : source(uid) != nullptr;
    if (onOtherSide) {
        setErrorMessage(
            side == Side::source
                ? localized("Loopback-Gerät ist schon Ausgang dieses Patches — als Quelle wäre das eine "
                            "Endlos-Rückkopplung.")
                : localized("Loopback-Gerät ist schon Quelle dieses Patches — Ausgang darauf wäre eine "
                            "Endlos-Rückkopplung."));
        return true;
    }
    // A new endpoint is routed to (from) every endpoint of the other side: refused when one of the
    // patch's loopback devices there would close a circle through the other running patches.
    if (!services_.loopbackFlows) return false;
    // The opposite side is searched for loopback devices. closesCircle takes the source before the
    // sink, so the new UID comes first when a source is added and second when a sink is added.
    const auto& others = side == Side::source ? document_.sinks() : document_.sources();
    const bool circles = std::any_of(others.begin(), others.end(), [&](const PatchEndpoint& other) {
        return PatchDocument::isLoopbackDevice(other.uid) &&
               (side == Side::source ? services_.loopbackFlows->closesCircle(id(), uid, other.uid)
                                     : services_.loopbackFlows->closesCircle(id(), other.uid, uid));
    });
    if (!circles) return false;
    setErrorMessage(side == Side::source
                        ? localized("Loopback-Gerät empfängt über einen anderen Patch schon den Ton dieses Patches — "
                                    "als Quelle wäre das eine Endlos-Rückkopplung.")
                        : localized("Loopback-Gerät gibt seinen Ton über einen anderen Patch schon an diesen Patch — "
                                    "Ausgang darauf wäre eine Endlos-Rückkopplung."));
    return true;
}

// Moves an endpoint to a new UID in the three places that refer to it: the endpoint itself, its
// routes and its link groups. All three must change together, or routes and groups would still
// name a UID the patch no longer has.
void GraphStore::renameEndpoint(Side side, const std::string& oldUID, const std::string& newUID) {
    editEndpoint(side, oldUID, [&newUID](PatchEndpoint& e) {
        e.uid = newUID;
        return true;
    });
    rewire(Routing::renameEndpoint(document_, side == Side::source, oldUID, newUID));

    auto groups = document_.linkGroups();
    for (auto& group : groups) std::replace(group.memberUIDs.begin(), group.memberUIDs.end(), oldUID, newUID);
    if (groups != document_.linkGroups()) setLinkGroups(std::move(groups));
}

// Does nothing for a source without a model, and accepts an entry whose pointer is null. The map
// is copied, changed and passed to the setter as a whole, so the change does not bypass it.
void GraphStore::removeHardwareDSPModel(const std::string& sourceUID) {
    const auto found = hardwareDSPModels_.find(sourceUID);
    if (found == hardwareDSPModels_.end()) return;
    // Dropped while still registered, the model would go on being told about the microphone.
    if (found->second) found->second->stopObserving();
    auto models = hardwareDSPModels_;
    models.erase(sourceUID);
    setHardwareDSPModels(std::move(models));
}

}  // namespace fw
