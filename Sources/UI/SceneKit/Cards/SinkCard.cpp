// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SceneKit/Cards/SinkCard.hpp"

#include <algorithm>

#include "App/PatchModel/LevelModel.hpp"
#include "App/PatchRuntime/GraphStore.hpp"
#include "Foundation/Localization.hpp"
#include "UI/PatchView/PatchSnapshot.hpp"
#include "UI/PatchView/PortRef.hpp"
#include "UI/SceneKit/Cards/CardStoreActions.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw::SinkCard {
// Turns one output of a patch into the inputs of its card in two steps. gather() copies what the
// card needs out of the snapshot, so the helpers after it work on the facts alone. input() derives
// name, warnings, volumes and fader from them and binds each gesture to a store call by the
// output's uid. The volume flags choose whether a gesture reaches the device or the mix gain.
// Callbacks keep copies of the values they were built with, so a changed output needs a new
// gather() and input().
Facts gather(const PatchSnapshot& patch, const PatchEndpoint& endpoint, int index) {
    Facts facts;
    const std::string& uid = endpoint.uid;
    facts.endpoint = endpoint;
    facts.index = index;
    facts.patchName = patch.name;
    facts.isOwnDevice = uid == patch.ownUID();
    facts.isRunning = patch.running;
    if (const AudioDevice* device = patch.outputDevice(uid)) facts.device = *device;
    facts.mixGain = patch.sinkMixGain(uid);
    const OutputControls controls = patch.hardware.outputControlsOf(uid);
    // A control the hardware has not reported counts as unsupported, which makes volume() and
    // fader() fall back to the mix gain.
    facts.volumeSupport = controls.volumeSupported.value_or(false);
    facts.outputVolume = controls.volume.value_or(1.0f);
    facts.hardwareMuted = controls.muted.value_or(false);
    if (endpoint.kind == PatchEndpoint::Kind::airplay) {
        facts.airPlayPresent = patch.presentAirPlay.contains(uid);
        if (const auto status = patch.airPlayStatus.find(uid); status != patch.airPlayStatus.end())
            facts.airPlayStatus = status->second;
        if (const auto state = patch.airPlayStates.find(uid); state != patch.airPlayStates.end())
            facts.airPlayState = state->second;
    } else {
        // Offers only devices the patch does not use as a sink yet, so a replacement cannot make
        // one device appear twice. AirPlay outputs keep an empty list.
        for (const AudioDevice& device : patch.hardware.outputs())
            if (!patch.sink(device.uid)) facts.replacements.push_back(device);
    }
    facts.ddcUnreachable = controls.monitorUnreachable;
    facts.channelSplitSupport = controls.channelSplitSupported.value_or(false);
    facts.hardwareChannelVolumes = controls.channelVolumes.value_or(std::vector<float>{});
    return facts;
}

bool isAirPlay(const Facts& facts) {
    return facts.endpoint.kind == PatchEndpoint::Kind::airplay;
}

// The patch's own device takes the patch's name even when the endpoint has a display name of its
// own.
std::string fallbackName(const Facts& facts) {
    if (facts.isOwnDevice) return facts.patchName + localized(" (eigenes Gerät)");
    return facts.endpoint.displayName ? *facts.endpoint.displayName : localized("Nicht angeschlossen");
}

// AirPlay is judged by its presence on the network, because it need not have an audio device. The
// patch's own device never warns, even while no device is found for it.
bool showsMissingWarning(const Facts& facts) {
    if (isAirPlay(facts)) return !facts.airPlayPresent;
    return !facts.device && !facts.isOwnDevice;
}

// The text also acts as a switch: input() binds the retry callback only when a text is returned,
// so a state added here becomes clickable too.
std::optional<std::string> airPlayRetryHelp(const Facts& facts) {
    using State = AirPlaySinkFeeder::State;
    // Absent from the network, it connects by itself when it comes back.
    if (!isAirPlay(facts) || !facts.airPlayPresent || !facts.isRunning || !facts.endpoint.enabled)
        return std::nullopt;
    if (facts.airPlayState == State::busy)
        return localized("Ein anderer Sender spielt auf diesem Lautsprecher. Ferrowave versucht es von selbst erst "
                         "nach 10 s Stille wieder — ein Klick verbindet jetzt neu");
    if (facts.airPlayState == State::unreachable)
        return localized("Ferrowave versucht es von selbst wieder, wenn der Lautsprecher neu im Netz erscheint oder "
                         "nach 10 s Stille — ein Klick verbindet jetzt neu");
    return std::nullopt;
}

float volume(const Facts& facts) {
    return facts.volumeSupport ? facts.outputVolume : facts.mixGain;
}

// Mix gains are capped at unity for display, so gains of 1.4 and 0.5 give 1.0 and 0.5. Device
// volumes pass unchanged, and the list is empty when the device reports a channel split but no
// volumes.
std::vector<float> channelVolumes(const Facts& facts) {
    if (facts.channelSplitSupport) return facts.hardwareChannelVolumes;
    return {std::min(facts.endpoint.gainL, 1.0f), std::min(facts.endpoint.gainR, 1.0f)};
}

std::vector<float> levels(const Facts& facts, const LevelModel& model) {
    const auto& sinks = model.sinkLevels();
    const auto found = sinks.find(facts.endpoint.uid);
    std::vector<float> picked = found != sinks.end() ? found->second : model.outputLevels();
    // One level of 0.3 becomes 0.3 and 0, and six levels are cut to the first two.
    picked.resize(2, 0.0f);
    return picked;
}

// The closures capture the uid and the support flags by value, because they run long after the
// facts are gone. The whole line and the single channels choose their target separately: a device
// may have a volume of its own but no channel volumes, and then a channel drag changes the mix
// gain.
HeldGain fader(const Facts& facts, bool channelView) {
    using Of = GraphStore::Preview::Of;
    const std::string uid = facts.endpoint.uid;
    const bool deviceVolume = facts.volumeSupport;
    const bool perChannelHardware = facts.channelSplitSupport;
    const auto position = [](double f) { return static_cast<float>(f); };
    const auto setChannel = [uid, perChannelHardware](GraphStore& s, int channel, float value) {
        if (perChannelHardware)
            s.setOutputChannelVolume(uid, channel, value);
        else
            s.setSinkChannelMixGain(uid, channel, value);
    };
    // Heard (or set on the device) as it moves, stored once when let go; cut short, the device gets back
    // the volumes it had.
    HeldGain gain{
        .gainAt = position,
        .preview =
            [uid, deviceVolume](GraphStore& s, float value) {
                s.preview({.of = deviceVolume ? Of::outputVolume : Of::sinkMix, .uid = uid, .gain = value});
            },
        .store =
            [uid, deviceVolume](GraphStore& s, float value) {
                if (deviceVolume)
                    s.setOutputVolume(uid, value);
                else
                    s.setSinkMixGain(uid, value);
            },
        .cancel =
            [uid, deviceVolume, perChannelHardware, heldVolume = volume(facts),
             heldChannels = channelVolumes(facts)](GraphStore& s) {
                // The preview ends before the device is set back, so the restoring values come
                // last. They were read when the fader was built, not when the drag stops. A mix
                // gain needs no value here, since ending the preview is the only step taken for
                // it.
                s.endGainPreview();
                if (deviceVolume) s.preview({.of = Of::outputVolume, .uid = uid, .gain = heldVolume});
                // Sends one preview per remembered channel, with the channel number in pair:
                // volumes 0.5 and 0.7 give pair 0 at 0.5 and pair 1 at 0.7. An empty list sends
                // nothing.
                if (perChannelHardware)
                    for (std::size_t c = 0; c < heldChannels.size(); ++c)
                        s.preview({.of = Of::outputChannelVolume,
                                   .uid = uid,
                                   .pair = static_cast<int>(c),
                                   .gain = heldChannels[c]});
            },
        .ofChannel =
            [uid, perChannelHardware, position, setChannel](int channel) {
                // Carries no cancel or reset of its own; those are set on the outer gain only.
                return HeldGain{
                    .gainAt = position,
                    .preview =
                        [uid, perChannelHardware, channel](GraphStore& s, float value) {
                            s.preview({.of = perChannelHardware ? Of::outputChannelVolume : Of::sinkChannel,
                                       .uid = uid,
                                       .pair = channel,
                                       .gain = value});
                        },
                    .store = [setChannel, channel](GraphStore& s,
                                                   float value) { setChannel(s, channel, value); }};
            }};
    // Outside channel view reset stays empty, so the whole line has no double click action from
    // here.
    if (channelView)
        gain.reset = [setChannel](GraphStore& s) {
            // Goes through setChannel, so the reset reaches the same place, device or mix, as a
            // channel drag.
            setChannel(s, 0, 1.0f);
            setChannel(s, 1, 1.0f);
        };
    return gain;
}

// The getters return values copied from the facts, so a write through the store shows up only once
// the card gets new inputs.
OutputCard::Input input(GraphStore& store, const Facts& facts, const Context& context) {
    const std::string uid = facts.endpoint.uid;
    const CardStoreActions onStore(store);
    const PatchEndpoint& e = facts.endpoint;

    OutputCard::Input in;
    in.mixGain = OutputCard::FloatBinding{
        [gain = facts.mixGain] { return gain; },
        onStore([uid](GraphStore& s, float value) { s.setSinkMixGain(uid, value); })};
    in.device = facts.device;
    in.fallbackName = fallbackName(facts);
    in.isOn = e.enabled;
    in.running = facts.isRunning;
    // Copies the facts into the closure, while the levels come from the model passed at each call;
    // the meter can move without new inputs.
    in.levels = [facts](const LevelModel& model) { return levels(facts, model); };
    in.inPort = PortRef::in(ElementRef::output(uid)).key(facts.index);
    in.onToggle = onStore([uid](GraphStore& s) { s.toggleSinkEnabled(uid); });
    in.horizontalMeter = context.horizontalMeter;
    in.hasDragProvider = context.hasDragProvider;
    // The patch's own device gets no remove callback, since it belongs to the patch itself.
    if (!facts.isOwnDevice) in.onRemove = onStore([uid](GraphStore& s) { s.removeSink(uid); });
    // Has a getter but an empty setter: changes to this volume go through the fader instead.
    in.volume = OutputCard::FloatBinding{[value = volume(facts)] { return value; }, {}};
    in.supportsVolume = facts.volumeSupport;
    // Any write toggles what the store holds.
    in.muted = PlayThruButton::Binding{
        [muted = facts.hardwareMuted] { return muted; },
        [toggle = onStore([uid](GraphStore& s) { s.toggleOutputMute(uid); })](bool) { toggle(); }};
    in.showMissingWarning = showsMissingWarning(facts);
    in.missingReplacements = facts.replacements;
    in.onReplace = onStore([uid](GraphStore& s, const std::string& newUID) { s.replaceSink(uid, newUID); });
    in.tint = CardTint::color(e.tintKey).value_or(CardTint::neutralGray());
    in.tintKey = e.tintKey;
    in.onTintChange =
        onStore([uid](GraphStore& s, const std::optional<std::string>& key) { s.setSinkTint(uid, key); });
    in.customSymbol = e.iconKey;
    in.onIconChange =
        onStore([uid](GraphStore& s, const std::optional<std::string>& key) { s.setSinkIcon(uid, key); });
    in.onOpenSettings = context.onOpenSettings;
    in.settingsSelected = context.settingsSelected;
    in.showHoldControl = facts.device && facts.device->isBluetooth();
    in.holdRate = e.holdSampleRate.has_value();
    // The value for the next click is fixed now: a held rate is cleared, and without one 48000 is
    // stored.
    const std::optional<double> nextRate = e.holdSampleRate ? std::nullopt : std::optional<double>(48000);
    in.onToggleHold = onStore([uid, nextRate](GraphStore& s) { s.setSinkHoldSampleRate(uid, nextRate); });
    in.showExclusiveControl = !facts.isOwnDevice && !isAirPlay(facts);
    in.exclusive = e.exclusiveWhenConnected;
    in.onToggleExclusive =
        onStore([uid, next = !e.exclusiveWhenConnected](GraphStore& s) { s.setSinkExclusive(uid, next); });
    if (isAirPlay(facts)) {
        in.airPlayStatus = facts.airPlayStatus;
        in.airPlayRetryHelp = airPlayRetryHelp(facts);
        // Switching an output on that is on already asks its speaker for a new attempt.
        if (in.airPlayRetryHelp) in.onRetryAirPlay = onStore([uid](GraphStore& s) { s.setSinkEnabled(uid, true); });
    }
    in.hardwareUnreachable = facts.ddcUnreachable;
    in.split = e.splitVolume;
    // Holds for every output, because setChannel falls back to the mix gains when the device has
    // no channel volumes.
    in.splitSupported = true;
    in.channelVolumes = channelVolumes(facts);
    in.onAltToggle = onStore([uid](GraphStore& s) { s.toggleSinkSplit(uid); });
    // isChannelView() gets the input as filled so far, so any field it depends on has to be set
    // above this line.
    in.fader = fader(facts, OutputCard::isChannelView(in));
    in.collapsed = false;
    in.density = context.density;
    // The prefix keeps this key apart from a source card's, which is the bare uid, so one device
    // used as input and output has two keys.
    in.duckKey = "sink:" + uid;
    return in;
}

}  // namespace fw::SinkCard
