// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/PatchRuntime/GraphStore.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "App/HardwareControl/MonitorVolume.hpp"
#include "App/PatchModel/EditRanges.hpp"
#include "App/Shell/AppSoundFeedback.hpp"
#include "CoreAudio/HAL.hpp"
#include "FerrowaveCore/AirPlay/AirPlayTarget.hpp"
#include "FerrowaveCore/Devices/DeviceControls.hpp"
#include "FerrowaveCore/Logging/FWLog.hpp"
#include "Foundation/DispatchQueue.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;

// Fader moves within this window reach the virtual device as one write.
constexpr Duration kDriverVolumeCoalescing = 33ms;
// The device's own notifications of what the store just wrote are ignored for this long.
constexpr Duration kDriverEchoWindow = 150ms;
// A device volume this close to the gain (capped at 1) is the gain, not a move of the fader.
constexpr float kDriverVolumeChange = 0.004f;
// A measured monitor volume this close to the published one is the same volume.
constexpr float kMonitorReportChange = 0.005f;
// A monitor at or below this volume counts as muted.
constexpr float kMonitorSilence = 1e-4f;

// What airPlayDB gives for a muted speaker, whatever volume is published for it.
constexpr double kSilenceDB = -144;
// What airPlayDB gives as long as no volume is published for the speaker.
constexpr double kUnknownVolumeDB = -15;

// What an unmute restores when no volume was remembered: a device at full volume, a speaker at half.
constexpr float kDeviceUnmuteVolume = 1.0f;
constexpr float kAirPlayUnmuteVolume = 0.5f;
// A speaker muted from a whisper comes back audible.
constexpr float kAirPlayLeastRememberedVolume = 0.05f;

}  // namespace

void GraphStore::setOutputGain(float gain) {
    const auto scope = edit();
    // The value about to be stored takes the place of a running preview of the output gain.
    run_.takeGainPreview(PatchRun::GainPreview::Of::output, "");
    // Read before the store below, because the sound depends on the size of the step: a change
    // within kAudibleGainChange is stored silently.
    const float previous = document_.outputGain();
    edit().setOutputGain(gain);
    if (std::abs(gain - previous) > kAudibleGainChange)
        services_.sounds.play(AppSoundFeedback::Event::volumeChanged);
    applyOutputVolume();
    // The engine has the new gain at once; the virtual device follows through the delayed write,
    // which keeps a fast fader from flooding the driver.
    scheduleDriverVolumeSync();
    notifyMutation();
}

void GraphStore::setOutputMuted(bool muted) {
    const auto scope = edit();
    edit().setOutputMuted(muted);
    applyOutputVolume();
    // A mute is a single step, not a stream of values, so it is written to the device without the
    // delay the gain has.
    syncDriverMute();
    notifyMutation();
}

void GraphStore::applyOutputVolume() {
    // A change during a fade-in or a postponed start must not make the output jump up.
    if (run_.engine()) run_.engine()->setOutputVolume(outputTarget() * run_.fadeLevel());
}

// --- The patch's own virtual device ------------------------------------------------------------------------

const AudioDevice* GraphStore::ownVirtualDevice() const {
    // Null as long as the hardware list has no output device with the patch's own uid; the callers
    // here check for that.
    return hardware_.outputDevice(ownDeviceUID());
}

void GraphStore::scheduleDriverVolumeSync() {
    if (driverVolumeSyncPending_) return;  // the write already scheduled takes the newest gain
    driverVolumeSyncPending_ = true;
    // The gain is read when the timer fires, not when it is set: moves at 0, 10 and 20 ms give one
    // write at about 33 ms with the gain of the last. The weak reference covers a store that goes
    // away in the meantime.
    DispatchQueue::main().asyncAfter(kDriverVolumeCoalescing, [weak = weakRef()] {
        GraphStore* self = weak.get();
        if (!self) return;
        // Cleared before the write, so that a later move can schedule the next one.
        self->driverVolumeSyncPending_ = false;
        self->syncDriverVolume();
    });
}

void GraphStore::syncDriverVolume() {
    // Before the listener is in place nothing is written; installDriverVolumeListener pushes gain
    // and mute itself once it succeeds.
    if (!driverVolumeListenerInstalled_) return;
    const AudioDevice* device = ownVirtualDevice();
    if (!device) return;
    // Set ahead of the writes, since they set off the device's own notifications, which
    // driverVolumeChanged would otherwise take for a move of the fader.
    suppressDriverVolumeEcho_ = true;
    // The device's scale ends at 1 while the gain may go beyond it: a gain of 1.5 is written as 1.
    const float volume = std::clamp(document_.outputGain(), 0.0f, 1.0f);
    DeviceVolume::set(device->id, volume, HALScope::input);
    DeviceVolume::set(device->id, volume, HALScope::output);
    startEchoWindow();
}

void GraphStore::syncDriverMute() {
    if (!driverVolumeListenerInstalled_) return;
    const AudioDevice* device = ownVirtualDevice();
    if (!device) return;
    suppressDriverVolumeEcho_ = true;
    DeviceMute::set(device->id, document_.outputMuted(), HALScope::input);
    DeviceMute::set(device->id, document_.outputMuted(), HALScope::output);
    startEchoWindow();
}

void GraphStore::startEchoWindow() {
    // The notifications come through the main queue after the writes have returned, so the flag
    // has to outlast the call that set it.
    DispatchQueue::main().asyncAfter(kDriverEchoWindow, [weak = weakRef()] {
        if (GraphStore* self = weak.get()) self->suppressDriverVolumeEcho_ = false;
    });
}

void GraphStore::installDriverVolumeListener() {
    // Repeated calls are harmless: the flag is set only after a volume listener was accepted, so a
    // failed attempt can be made again.
    if (driverVolumeListenerInstalled_) return;
    const AudioDevice* device = ownVirtualDevice();
    if (!device) return;  // not published by the driver yet: the next refresh tries again
    const AudioObjectID id = device->id;
    const auto onVolume = HAL::makePropertyListener([weak = weakRef()](auto) {
        if (GraphStore* self = weak.get()) self->driverVolumeChanged();
    });
    const auto onMute = HAL::makePropertyListener([weak = weakRef()](auto) {
        if (GraphStore* self = weak.get()) self->driverMuteChanged();
    });
    const std::pair<AudioObjectPropertyAddress, HAL::PropertyListener> registrations[] = {
        {{HALSelector::volumeScalar, HALScope::output, HALElement::main}, onVolume},
        {{HALSelector::mute, HALScope::output, HALElement::main}, onMute},
        {{HALSelector::volumeScalar, HALScope::input, HALElement::main}, onVolume},
        {{HALSelector::mute, HALScope::input, HALElement::main}, onMute},
    };
    bool listening = false;
    for (const auto& [address, listener] : registrations) {
        const bool added =
            HAL::addPropertyListener(id, address, DispatchQueue::main(), listener) == HALStatus::noError;
        // Only the volume counts. With one volume listener accepted the installation stands, even
        // if both mute listeners were refused.
        if (address.selector == HALSelector::volumeScalar) listening = listening || added;
    }
    // Removal needs the same addresses and listeners that were registered, so the subscription
    // keeps its own copies of them and of the device id.
    driverVolumeListeners_ = Subscription([id, registrations] {
        for (const auto& [address, listener] : registrations)
            HAL::removePropertyListener(id, address, DispatchQueue::main(), listener);
    });
    if (!listening) {
        // Takes back mute listeners that may have been accepted, so that the next attempt does not
        // register them twice.
        driverVolumeListeners_.reset();
        return;
    }
    // Must come before the two calls below, which return at once while it is false.
    driverVolumeListenerInstalled_ = true;
    // The patch's values win over whatever the device was left at.
    syncDriverVolume();
    syncDriverMute();
}

void GraphStore::driverVolumeChanged() {
    const auto scope = edit();
    if (suppressDriverVolumeEcho_) return;
    const AudioDevice* device = ownVirtualDevice();
    if (!device) return;
    // Judged by the output scope, whichever scope moved: both carry the fader.
    const auto volume = DeviceVolume::get(device->id, HALScope::output);
    if (!volume) return;
    // The gain is capped for the comparison because the device cannot show more than 1. With a
    // gain of 1.5 and the device at 1.0 the difference is 0 and the gain stays; a device moved to
    // 0.5 sets the gain to 0.5.
    if (std::abs(*volume - std::min(document_.outputGain(), 1.0f)) > kDriverVolumeChange) setOutputGain(*volume);
}

void GraphStore::driverMuteChanged() {
    const auto scope = edit();
    if (suppressDriverVolumeEcho_) return;
    const AudioDevice* device = ownVirtualDevice();
    if (!device) return;
    const auto muted = DeviceMute::get(device->id, HALScope::output);
    // Only a real difference is passed on, since setOutputMuted writes to the device again.
    if (muted && *muted != document_.outputMuted()) setOutputMuted(*muted);
}

// --- Monitors over DDC/CI --------------------------------------------------------------------------------

void GraphStore::installDDCHook() {
    // One subscription per store is enough: it names no monitor, and reports are matched to sinks
    // when they arrive.
    if (ddcHookInstalled_) return;
    ddcHookInstalled_ = true;
    // Reports come on the monitor queue and about every patch's monitors; each store takes its own.
    monitorReports_ = services_.monitors.subscribe({
        .measured =
            [weak = weakRef()](const std::string& displayUUID, float volume) {
                DispatchQueue::main().async([weak, displayUUID, volume] {
                    if (GraphStore* self = weak.get()) self->monitorMeasured(displayUUID, volume);
                });
            },
        .unreachable =
            [weak = weakRef()](const std::string& displayUUID) {
                DispatchQueue::main().async([weak, displayUUID] {
                    if (GraphStore* self = weak.get()) self->monitorUnreachable(displayUUID);
                });
            },
    });
}

std::optional<std::string> GraphStore::sinkOfMonitor(const std::string& displayUUID) const {
    // The map leads from sink to monitor, so the way back is a search. No match means the monitor
    // belongs to none of this store's sinks, and its report is dropped.
    for (const auto& [uid, monitor] : ddcOutputs_)
        if (monitor == displayUUID) return uid;
    return std::nullopt;
}

void GraphStore::monitorMeasured(const std::string& displayUUID, float volume) {
    const auto scope = edit();
    const auto uid = sinkOfMonitor(displayUUID);
    if (!uid) return;
    // A measurement shows that the monitor answers, so the mark goes even when the volume turns
    // out unchanged.
    editOutputControls(*uid, [](OutputControls& c) { c.monitorUnreachable = false; });
    // With no volume published, -1 stands in, far enough from a real one that even a measured 0
    // counts as a change.
    const float wanted = hardware_.outputControlsOf(*uid).volume.value_or(-1.0f);
    // Written as a negation so that a measurement that is not a number also returns here.
    if (!(std::abs(wanted - volume) > kMonitorReportChange)) return;
    FWLog::info(FWLog::Category::graph,
                fmt::format("DDC[{}]: gewünscht {}, gemessen {}", *uid, wanted, volume));
    // The measured volume replaces the wanted one, and the mute entry follows it: a monitor found
    // at 0 silences its routes, one found above kMonitorSilence opens them.
    editOutputControls(*uid, [volume](OutputControls& c) { c.volume = volume; });
    setOutputHWMutedEntry(*uid, volume <= kMonitorSilence);
}

void GraphStore::monitorUnreachable(const std::string& displayUUID) {
    const auto scope = edit();
    if (const auto uid = sinkOfMonitor(displayUUID))
        editOutputControls(*uid, [](OutputControls& c) { c.monitorUnreachable = true; });
}

// --- AirPlay ---------------------------------------------------------------------------------------------

double GraphStore::airPlayDB(std::string_view sinkUID) const {
    const OutputControls controls = hardware_.outputControlsOf(sinkUID);
    // Mute is asked first, so a muted speaker is silent while its published volume stays as it
    // was.
    if (controls.muted.value_or(false)) return kSilenceDB;
    if (!controls.volume) return kUnknownVolumeDB;
    return AirPlayTarget::volumeDB(*controls.volume);
}

void GraphStore::syncAirPlayVolumeState() {
    const auto scope = edit();
    bool mutedChanged = false;
    for (const auto& s : document_.sinks()) {
        if (s.kind != PatchEndpoint::Kind::airplay) continue;
        editOutputControls(s.uid, [&](OutputControls& c) {
            c.volumeSupported = true;
            // Only gaps are filled from the patch. A volume or mute state already published is
            // newer and stays.
            if (!c.volume) c.volume = s.airPlayVolume;
            if (!c.muted) {
                c.muted = false;
                mutedChanged = true;
            }
        });
    }
    // Once after the loop rather than per speaker, and only when a mute state was published for
    // the first time.
    if (mutedChanged && run_.engine()) run_.engine()->applyMatrixRoutes(resolveRoutes());
}

// --- A sink's own volume and mute ----------------------------------------------------------------------

bool GraphStore::writeHWVolume(const AudioDevice& device, const std::string& sinkUID, float volume) {
    // The device's own control comes first; the display cable is tried only when the device
    // refuses.
    if (DeviceVolume::set(device.id, volume, HALScope::output)) return true;
    // A monitor without a volume of its own hears it over its display cable.
    const auto monitor = ddcOutputs_.find(sinkUID);
    if (monitor == ddcOutputs_.end()) return false;
    // No result comes back here. True means the value was handed over; how the monitor took it
    // arrives later through monitorMeasured or monitorUnreachable.
    services_.monitors.setVolume(monitor->second, volume);
    return true;
}

void GraphStore::setOutputHWMutedEntry(const std::string& sinkUID, bool muted) {
    // A muted sink is silent whatever its device did.
    if (editOutputControls(sinkUID, [muted](OutputControls& c) { c.muted = muted; }) && run_.engine())
        run_.engine()->applyMatrixRoutes(resolveRoutes());
}

void GraphStore::setOutputVolume(const std::string& sinkUID, float volume) {
    const auto scope = edit();
    const float v = EditRanges::ceilingFirst(volume, EditRanges::maxLevel);
    if (isAirPlaySink(sinkUID)) {
        // A speaker's volume belongs to the patch and is saved with it.
        editSink(sinkUID, [v](PatchEndpoint& s) {
            s.airPlayVolume = v;
            return true;
        });
        editOutputControls(sinkUID, [v](OutputControls& c) { c.volume = v; });
        // Any volume above 0 also unmutes. A volume of 0 leaves the mute state as it is.
        if (v > 0) setOutputHWMutedEntry(sinkUID, false);
        // Has to follow the mute entry, because airPlayDB reads it: a speaker still marked muted
        // would be sent kSilenceDB instead of its new volume.
        if (run_.engine()) run_.engine()->setAirPlayVolume(sinkUID, airPlayDB(sinkUID));
        services_.sounds.play(AppSoundFeedback::Event::volumeChanged);
        notifyMutation();
        return;
    }
    // A device's volume lives in the device, not in the patch.
    const auto device = outputDevice(sinkUID);
    // When neither the device nor a monitor takes the volume, the published value stays and no
    // sound plays.
    if (!device || !writeHWVolume(*device, sinkUID, v)) return;
    editOutputControls(sinkUID, [v](OutputControls& c) { c.volume = v; });
    if (v > 0) setOutputHWMutedEntry(sinkUID, false);
    services_.sounds.play(AppSoundFeedback::Event::volumeChanged);
}

void GraphStore::setOutputChannelVolume(const std::string& sinkUID, int channel, float volume) {
    const auto scope = edit();
    const auto device = outputDevice(sinkUID);
    if (!device) return;
    const float v = EditRanges::ceilingFirst(volume, EditRanges::maxLevel);
    if (!DeviceVolume::setChannel(device->id, channel, v, HALScope::output)) return;
    const auto known = hardware_.outputControlsOf(sinkUID).channelVolumes;
    // The published channel list is preferred; the device is read only when none is known yet.
    std::vector<float> list = known ? *known : DeviceVolume::channelValues(device->id, HALScope::output);
    // A channel outside the list changes no entry, and the list does not grow.
    if (channel >= 0 && static_cast<std::size_t>(channel) < list.size())
        list[static_cast<std::size_t>(channel)] = v;
    editOutputControls(sinkUID, [&list](OutputControls& c) { c.channelVolumes = list; });
    if (!list.empty()) {
        // The card shows one volume: the channels' mean, not the value just written.
        float sum = 0;
        for (const float c : list) sum += c;
        // With the channels at 0.8 and 0.4 the card shows 0.6.
        const float mean = sum / static_cast<float>(list.size());
        editOutputControls(sinkUID, [mean](OutputControls& c) { c.volume = mean; });
        if (mean > 0) setOutputHWMutedEntry(sinkUID, false);
    }
    services_.sounds.play(AppSoundFeedback::Event::volumeChanged);
}

void GraphStore::toggleOutputMute(const std::string& sinkUID) {
    const auto scope = edit();
    const bool airPlay = isAirPlaySink(sinkUID);
    const OutputControls controls = hardware_.outputControlsOf(sinkUID);
    if (controls.muted.value_or(false)) {
        // Cleared separately, because setOutputVolume clears it only for a volume above 0 that the
        // device accepted.
        setOutputHWMutedEntry(sinkUID, false);
        const auto remembered = volumeBeforeMute_.find(sinkUID);
        setOutputVolume(sinkUID, remembered != volumeBeforeMute_.end()
                                     ? remembered->second
                                     : (airPlay ? kAirPlayUnmuteVolume : kDeviceUnmuteVolume));
        return;
    }
    const std::optional<float> current = controls.volume;
    if (airPlay) {
        const float volume = current.value_or(kAirPlayUnmuteVolume);
        // A speaker at 0.02 is remembered as 0.05. Its published volume is not touched, as only
        // the mute entry makes airPlayDB report silence.
        volumeBeforeMute_[sinkUID] = std::max(volume, kAirPlayLeastRememberedVolume);
        // Comes before the engine call, which gets its level from airPlayDB and so from this
        // entry.
        setOutputHWMutedEntry(sinkUID, true);
        if (run_.engine()) run_.engine()->setAirPlayVolume(sinkUID, airPlayDB(sinkUID));
        return;
    }
    // A device is muted by driving its volume to 0; the hardware mute flag silences its routes even
    // when the device refused.
    const auto device = outputDevice(sinkUID);
    if (!device) return;
    if (writeHWVolume(*device, sinkUID, 0)) {
        // Remembered only when the device really went to 0. A volume of 0 or an unknown one would
        // make the unmute silent, so full volume is kept instead.
        volumeBeforeMute_[sinkUID] = current && *current > 0 ? *current : kDeviceUnmuteVolume;
        editOutputControls(sinkUID, [](OutputControls& c) { c.volume = 0.0f; });
    }
    setOutputHWMutedEntry(sinkUID, true);
}

void GraphStore::setOutputHWMute(const std::string& sinkUID, bool muted) {
    const auto scope = edit();
    // Toggles only on a difference, so a second request to mute does not unmute, and the
    // remembered volume is not overwritten with 0. An unknown state counts as not muted.
    if (hardware_.outputControlsOf(sinkUID).muted.value_or(false) != muted) toggleOutputMute(sinkUID);
}

void GraphStore::toggleSinkSplit(const std::string& sinkUID) {
    const auto scope = edit();
    bool joined = false;
    if (!editSink(sinkUID, [&joined](PatchEndpoint& s) {
            s.splitVolume = !s.splitVolume;
            // Read after the flip: true when the channels have just been brought back together.
            joined = !s.splitVolume;
            return true;
        }))
        return;
    if (joined) {
        const OutputControls controls = hardware_.outputControlsOf(sinkUID);
        // Where the hardware has channel volumes, the join happens in the device; otherwise it
        // happens in the gains stored in the patch.
        if (controls.channelSplitSupported.value_or(false)) {
            // The hardware's channels join at the loudest of them.
            const float loudest = controls.channelVolumes && !controls.channelVolumes->empty()
                                      ? *std::max_element(controls.channelVolumes->begin(), controls.channelVolumes->end())
                                      : controls.volume.value_or(kDeviceUnmuteVolume);
            setOutputVolume(sinkUID, loudest);
            if (const auto device = outputDevice(sinkUID)) {
                // Setting the common volume may have moved the channels, so the published list is
                // read back from the device. An empty answer keeps the old list.
                if (auto values = DeviceVolume::channelValues(device->id, HALScope::output); !values.empty())
                    editOutputControls(sinkUID, [&values](OutputControls& c) { c.channelVolumes = std::move(values); });
            }
        } else {
            // The patch's gains join at the louder side as well: 0.5 and 0.9 both become 0.9.
            editSink(sinkUID, [](PatchEndpoint& s) {
                s.gainL = s.gainR = std::max(s.gainL, s.gainR);
                return true;
            });
            if (run_.engine()) run_.engine()->applyMatrixRoutes(resolveRoutes());
        }
    }
    notifyMutation();
}

}  // namespace fw
