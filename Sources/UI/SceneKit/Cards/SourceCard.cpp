// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SceneKit/Cards/SourceCard.hpp"

#include <algorithm>
#include <cmath>

#include "App/PatchModel/GainTaper.hpp"
#include "App/PatchModel/LevelModel.hpp"
#include "App/PatchRuntime/GraphStore.hpp"
#include "Foundation/Localization.hpp"
#include "UI/Icons/DeviceIcons.hpp"
#include "UI/PatchView/PatchSnapshot.hpp"
#include "UI/PatchView/PortRef.hpp"
#include "UI/SceneKit/Cards/CardStoreActions.hpp"
#include "UI/SceneKit/Cards/GainText.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw::SourceCard {
namespace {

// Turns one source of a patch, a program or an input device, into the inputs of its card. gather()
// copies the snapshot's facts, small helpers derive texts, colours and meter positions from them,
// and input() combines these with store callbacks. The gain may sit in two places, the device's
// volume and the source's own gain, and hardwareGain decides how both are shown and moved. A drag
// becomes a list of store calls in meterDrag(), which preview() plays while the fader moves and
// apply() stores when it is let go.
float taper(const Facts& facts, float x) {
    return GainTaper::position(x, facts.linearTaper);
}

// A fraction of the meter as a gain: the card's range, then the inverse taper.
float inverseTaper(const Facts& facts, double f) {
    // A place below the meter's start counts as 0. With a gainScaleMax of 2 the middle, 0.5, is
    // position 1.0, which the taper then turns into a gain.
    const float e = std::max(static_cast<float>(facts.endpoint.gainScaleMax * f), 0.0f);
    return GainTaper::gain(e, facts.linearTaper);
}

// Every channel other than 0 reads the right gain, so callers keep to 0 and 1.
float channelGain(const Facts& facts, int channel) {
    return channel == 0 ? facts.endpoint.gainL : facts.endpoint.gainR;
}

}  // namespace

Facts gather(const PatchSnapshot& patch, const PatchEndpoint& endpoint, int index) {
    Facts facts;
    facts.endpoint = endpoint;
    facts.index = index;
    facts.isRunning = patch.running;
    if (const AudioDevice* device = patch.inputDevice(endpoint.uid)) facts.device = *device;
    // Read once per gather, so the lines drawn and the drags made from these facts use the same
    // taper even if isLinear() answers differently later.
    facts.linearTaper = GainTaper::isLinear();
    const std::string& uid = endpoint.uid;
    const InputControls controls = patch.hardware.inputControlsOf(uid);
    if (endpoint.kind == PatchEndpoint::Kind::app) {
        // A program counts as running when its own bundle is listed or when an audio process names
        // it as owner, so sound from a helper process is enough.
        facts.programRunning = patch.hardware.runningAppBundleIDs().contains(uid);
        for (const AudioProcessInfo& process : patch.hardware.availableProcesses())
            if (process.bundleID == uid || process.ownerBundleID == uid) facts.programRunning = true;
    } else {
        facts.hardwareGain = controls.volumeSupported.value_or(false);
        // Stays empty when the device reports no volume. hardwareVolume() then reads 1, while
        // fader() needs the difference to know whether there is a volume to put back.
        if (controls.volume) facts.hardwareVolume = *controls.volume;
        facts.playThruSupport = controls.playThruSupported.value_or(false);
        facts.playThru = controls.playThru.value_or(false);
        for (const AudioDevice& device : patch.hardware.inputs())
            if (!patch.source(device.uid)) facts.replacements.push_back(device);
    }
    facts.hardwareMuteSupport = controls.muteSupported.value_or(false);
    facts.hardwareMuted = controls.muted.value_or(false);
    facts.hardwareDSP = patch.hardwareDSPModel(uid);
    return facts;
}

bool isSystemAudio(const Facts& facts) {
    return facts.endpoint.uid == GraphStore::systemAudioUID;
}

bool isProgram(const Facts& facts) {
    return facts.endpoint.kind == PatchEndpoint::Kind::app;
}

// The card shows one or two channels, never more: a device with 8 inputs gives 2, one with 1 gives
// 1. A program or an absent device counts as stereo.
int channelCount(const Facts& facts) {
    if (isProgram(facts) || !facts.device) return 2;
    return facts.device->inputChannels < 2 ? 1 : 2;
}

float hardwareVolume(const Facts& facts) {
    return facts.hardwareVolume.value_or(1.0f);
}

// System audio is tested first, so it is never missing, whatever its kind or the state of any
// program.
bool isMissing(const Facts& facts) {
    if (isSystemAudio(facts)) return false;
    if (isProgram(facts)) return !facts.programRunning;
    return !facts.device;
}

// The split setting may stay on in the endpoint while a mono device is attached; it is then
// ignored for display.
bool isSplitView(const Facts& facts) {
    return facts.endpoint.splitVolume && channelCount(facts) == 2;
}

std::string title(const Facts& facts) {
    const PatchEndpoint& e = facts.endpoint;
    if (isProgram(facts)) return e.displayName.value_or(e.uid);
    if (facts.device) return facts.device->name;
    return e.displayName ? *e.displayName : localized("Nicht angeschlossen");
}

std::string subtitle(const Facts& facts) {
    if (isSystemAudio(facts)) return localized("Alles außer Ferrowave — Direktweg stumm solange an");
    if (isProgram(facts))
        return facts.programRunning ? localized("Programm-Audio")
                                    : localized("App läuft nicht — startet automatisch mit ihr");
    if (facts.device)
        return std::to_string(facts.device->inputChannels) + " ch · " +
               std::to_string(std::lround(facts.device->sampleRate)) + " Hz";
    return localized("Gerät gerade nicht verbunden");
}

std::string symbol(const Facts& facts) {
    if (isSystemAudio(facts)) return "macwindow.on.rectangle";
    if (isProgram(facts)) return "app.badge";
    if (facts.device) return std::string(DeviceIcons::inputSymbol(*facts.device));
    return "questionmark.circle";
}

QColor tint(const Facts& facts) {
    if (const auto color = CardTint::color(facts.endpoint.tintKey)) return *color;
    // Depends on the exact name symbol() returns, so a renamed microphone symbol has to be changed
    // here too. A colour chosen by the user wins before this point.
    return symbol(facts) == "mic.fill" ? CardTint::micRed() : CardTint::neutralGray();
}

// Runs the way of inverseTaper() backwards: gain, taper, then division by the card's range. With a
// device volume of 0.5 and a gain of 0.8, the taper gets 0.4. A negative gain counts as 0 in that
// product.
std::vector<double> lineFractions(const Facts& facts) {
    const double scale = facts.endpoint.gainScaleMax;
    const float hw = hardwareVolume(facts);
    std::vector<double> fractions;
    for (int channel = 0; channel < channelCount(facts); ++channel) {
        const float gain = channelGain(facts, channel);
        const float shown = facts.hardwareGain ? hw * std::max(gain, 0.0f) : gain;
        fractions.push_back(taper(facts, shown) / scale);
    }
    return fractions;
}

std::vector<double> colorScales(const Facts& facts) {
    // Muting drops the colour of both channels before any gain or channel count is looked at.
    if (facts.endpoint.muted) return {0, 0};
    std::vector<double> scales;
    for (int channel = 0; channel < channelCount(facts); ++channel) {
        // Clamped to unity before the device's volume is applied, so a boost adds no colour: a
        // position of 1.5 with a device volume of 0.5 gives 1.0 * 0.5 = 0.5.
        double scale = std::clamp(static_cast<double>(taper(facts, channelGain(facts, channel))), 0.0, 1.0);
        if (facts.hardwareGain) scale *= hardwareVolume(facts);
        scales.push_back(scale);
    }
    return scales;
}

std::vector<std::string> volumeTexts(const Facts& facts) {
    const PatchEndpoint& e = facts.endpoint;
    const float hw = hardwareVolume(facts);
    if (!facts.hardwareGain) {
        if (isSplitView(facts)) return {"L " + gainPercentText(e.gainL), "R " + gainPercentText(e.gainR)};
        return {gainPercentText(e.gainL)};
    }
    if (isSplitView(facts))
        return {"L " + gainPercentText(hw * e.gainL), "R " + gainPercentText(hw * e.gainR)};
    // On the joined line only a boost adds to the device's volume: 0.6 with a gain of 0.5 shows
    // 0.6, and 1.0 with a gain of 1.5 shows 1.5. This fits meterDrag(), which stores a gain of 1
    // up to unity.
    return {gainPercentText(hw * std::max(e.gainL, 1.0f))};
}

std::vector<std::string> volumeDecibelTexts(const Facts& facts) {
    const PatchEndpoint& e = facts.endpoint;
    const float hw = hardwareVolume(facts);
    if (!facts.hardwareGain) {
        if (isSplitView(facts)) return {gainDecibelText(e.gainL), gainDecibelText(e.gainR)};
        return {gainDecibelText(e.gainL)};
    }
    if (isSplitView(facts)) {
        // A gain below 1 lowers the device's volume, 0.5 * 0.8 = 0.4; from 1 upwards the device's
        // volume is shown alone.
        const auto channel = [&](float gain) { return gainDecibelText(gain < 1 ? hw * gain : hw); };
        return {channel(e.gainL), channel(e.gainR)};
    }
    return {gainDecibelText(hw)};
}

std::vector<float> levels(const Facts& facts, const LevelModel& model) {
    const int channels = channelCount(facts);
    const auto& all = model.sourceLevels();
    const auto found = all.find(facts.endpoint.uid);
    // A stopped patch shows silence rather than the last levels the model still holds.
    if (!facts.isRunning || found == all.end() || found->second.empty())
        return std::vector<float>(static_cast<std::size_t>(channels), 0.0f);
    const std::vector<float>& raw = found->second;
    // Takes the first channels and never reads past the end: a single raw level gives one value
    // even on a stereo card.
    std::vector<float> picked(raw.begin(), raw.begin() + std::min<std::ptrdiff_t>(channels, std::ssize(raw)));
    const float hw = hardwareVolume(facts);
    // Divides the device's volume out again, so the meter shows the signal before it: 0.3 at
    // volume 0.5 becomes 0.6, and 0.7 stops at 1.0. At 0.02 or below the division is left out, as
    // it would blow up tiny levels and divide by zero at 0.
    if (facts.hardwareGain && hw > 0.02f)
        for (float& level : picked) level = std::min(level / hw, 1.0f);
    return picked;
}

std::vector<StoreCall> meterDrag(const Facts& facts, double f, std::optional<int> channel) {
    using Op = StoreCall::Operation;
    if (facts.hardwareGain) {
        if (channel) {
            // A channel's share of the device's volume, without taper or range.
            const float divisor = facts.hardwareVolume ? std::max(*facts.hardwareVolume, 0.001f) : 1.0f;
            // The place on the meter includes the device's volume, so it is divided out: 0.3 at
            // volume 0.6 stores 0.5, while 0.9 would give 1.5 and is clamped to 1. The floor of
            // 0.001 keeps a device at zero from dividing by zero.
            return {{Op::setSourceChannelGain, *channel,
                     std::clamp(static_cast<float>(f) / divisor, 0.0f, 1.0f)}};
        }
        const float e = inverseTaper(facts, f);
        // Up to unity the device does the work, above it the source's gain adds the boost: 0.7
        // gives volume 0.7 and gain 1, 1.4 gives volume 1 and gain 1.4. Both calls are sent each
        // time, so crossing unity leaves no old value in the other place.
        if (e <= 1) return {{Op::setInputVolume, 0, e}, {Op::setSourceGain, 0, 1.0f}};
        return {{Op::setInputVolume, 0, 1.0f}, {Op::setSourceGain, 0, e}};
    }
    if (channel) return {{Op::setSourceChannelGain, *channel, inverseTaper(facts, f)}};
    return {{Op::setSourceGain, 0, inverseTaper(facts, f)}};
}

// Returns calls instead of making them, as meterDrag() does. A split source with a device volume
// gets three, in this order: the device, channel 0, channel 1, each to unity.
std::vector<StoreCall> meterReset(const Facts& facts) {
    using Op = StoreCall::Operation;
    std::vector<StoreCall> calls;
    if (facts.hardwareGain) calls.push_back({Op::setInputVolume, 0, 1.0f});
    if (facts.endpoint.splitVolume) {
        calls.push_back({Op::setSourceChannelGain, 0, 1.0f});
        calls.push_back({Op::setSourceChannelGain, 1, 1.0f});
    } else if (!facts.hardwareGain) {
        calls.push_back({Op::setSourceGain, 0, 1.0f});
    }
    return calls;
}

// Makes the calls in list order and stores them. A new operation needs a case here and in
// preview(), or the drag would be heard and not kept, or the reverse.
void apply(GraphStore& store, const std::string& uid, const std::vector<StoreCall>& calls) {
    for (const StoreCall& call : calls) {
        switch (call.operation) {
            case StoreCall::Operation::setInputVolume: store.setInputVolume(uid, call.value); break;
            case StoreCall::Operation::setSourceGain: store.setSourceGain(uid, call.value); break;
            case StoreCall::Operation::setSourceChannelGain:
                store.setSourceChannelGain(uid, call.channel, call.value);
                break;
        }
    }
}

// The counterpart of apply() for a moving fader: the same list goes out as previews, with the
// channel number carried in pair.
void preview(GraphStore& store, const std::string& uid, const std::vector<StoreCall>& calls) {
    for (const StoreCall& call : calls) {
        switch (call.operation) {
            case StoreCall::Operation::setInputVolume:
                store.preview({.of = GraphStore::Preview::Of::inputVolume, .uid = uid, .gain = call.value});
                break;
            case StoreCall::Operation::setSourceGain:
                store.preview({.of = GraphStore::Preview::Of::source, .uid = uid, .gain = call.value});
                break;
            case StoreCall::Operation::setSourceChannelGain:
                store.preview({.of = GraphStore::Preview::Of::sourceChannel,
                               .uid = uid,
                               .pair = call.channel,
                               .gain = call.value});
                break;
        }
    }
}

HeldGain fader(const Facts& facts) {
    const std::string uid = facts.endpoint.uid;
    // One place of the fader turns the gains meterDrag() names: heard as it moves, stored once when let
    // go; cut short, the device gets back the volume it had.
    const auto along = [uid, facts](std::optional<int> channel) {
        // Preview and store share this closure, so letting go stores the very gains last heard at
        // that place. The facts are a copy, so the whole drag is measured against the device
        // volume from when the fader was built.
        const auto calls = [facts, channel](float f) { return meterDrag(facts, f, channel); };
        return HeldGain{.gainAt = [](double f) { return static_cast<float>(f); },
                        .preview = [uid, calls](GraphStore& s, float f) { preview(s, uid, calls(f)); },
                        .store = [uid, calls](GraphStore& s, float f) { apply(s, uid, calls(f)); }};
    };
    HeldGain gain = along(std::nullopt);
    // Empty when the device has no volume of its own or has not reported it; a cancelled drag then
    // only ends the preview. The volume goes back after that, so it is the last value sent.
    gain.cancel = [uid, held = facts.hardwareGain ? facts.hardwareVolume : std::nullopt](GraphStore& s) {
        s.endGainPreview();
        if (held) s.preview({.of = GraphStore::Preview::Of::inputVolume, .uid = uid, .gain = *held});
    };
    gain.reset = [uid, facts](GraphStore& s) { apply(s, uid, meterReset(facts)); };
    // A channel's gain is made on demand by the same lambda as the whole line, but without the
    // cancel and reset set above.
    gain.ofChannel = along;
    return gain;
}

// Values are fixed when the inputs are built, while the callbacks find the source again by uid, so
// they do not depend on its place in the patch.
NodeCard::Input input(GraphStore& store, const Facts& facts, const Context& context) {
    const std::string uid = facts.endpoint.uid;
    const CardStoreActions onStore(store);
    const PatchEndpoint& e = facts.endpoint;
    const bool program = isProgram(facts);

    NodeCard::Input in;
    in.title = title(facts);
    in.subtitle = subtitle(facts);
    in.symbol = symbol(facts);
    in.appTint = tint(facts);
    // System audio is left out even when its kind is a program, because its uid names no single
    // app.
    if (program && !isSystemAudio(facts)) in.bundleID = uid;
    in.isOn = e.enabled;
    in.levels = [facts](const LevelModel& model) { return levels(facts, model); };
    in.onToggle = onStore([uid](GraphStore& s) { s.toggleSourceEnabled(uid); });
    in.horizontalMeter = context.horizontalMeter;
    in.hasDragProvider = context.hasDragProvider;
    in.onOpenSettings = context.onOpenSettings;
    in.settingsSelected = context.settingsSelected;
    in.density = context.density;

    // The switch ignores the value written to it and toggles what the store holds.
    if (facts.hardwareMuteSupport)
        in.muted = PlayThruButton::Binding{
            [muted = facts.hardwareMuted] { return muted; },
            [toggle = onStore([uid](GraphStore& s) { s.toggleInputHWMute(uid); })](bool) { toggle(); }};
    else
        in.muted = PlayThruButton::Binding{
            [muted = e.muted] { return muted; },
            [toggle = onStore([uid](GraphStore& s) { s.toggleSourceMuted(uid); })](bool) { toggle(); }};
    if (!program && facts.playThruSupport)
        in.playThru = PlayThruButton::Binding{
            [on = facts.playThru] { return on; },
            [toggle = onStore([uid](GraphStore& s) { s.toggleInputPlayThru(uid); })](bool) { toggle(); }};

    in.onRemove = onStore([uid](GraphStore& s) { s.removeSource(uid); });
    in.outPort = PortRef::out(ElementRef::source(uid)).key(facts.index);
    // The meter runs only while the source is enabled, connected and the patch is running; one of
    // these missing turns it off.
    in.meterOn = e.enabled && e.connected ? facts.isRunning : false;
    in.meterLineFracs = lineFractions(facts);
    in.meterColorScales = colorScales(facts);
    in.volumeTexts = volumeTexts(facts);
    in.volumeDBTexts = volumeDecibelTexts(facts);
    in.fader = fader(facts);
    in.meterHelp = localized(facts.hardwareGain ? "Gerätelautstärke — auf dem Meter ziehen"
                                                : "Mix-Lautstärke — auf dem Meter ziehen") +
                   localized(" · Alt gedrückt = nur ein Kanal (L/R-Split)");
    in.meterSplit = isSplitView(facts);
    // A mono source gets no callback, so the gesture cannot switch on a split that isSplitView()
    // would not show.
    if (channelCount(facts) == 2)
        in.onMeterAltToggle = onStore([uid](GraphStore& s) { s.toggleSourceSplit(uid); });
    in.hardwareDSP = facts.hardwareDSP;
    in.showMissingWarning = isMissing(facts);
    in.missing = isMissing(facts);
    in.missingReplacements = facts.replacements;
    in.onReplace = onStore([uid](GraphStore& s, const std::string& newUID) { s.replaceSource(uid, newUID); });
    in.tintKey = e.tintKey;
    in.onTintChange =
        onStore([uid](GraphStore& s, const std::optional<std::string>& key) { s.setSourceTint(uid, key); });
    in.customSymbol = e.iconKey;
    in.onIconChange =
        onStore([uid](GraphStore& s, const std::optional<std::string>& key) { s.setSourceIcon(uid, key); });
    in.collapsed = false;
    in.duckKey = uid;
    return in;
}

}  // namespace fw::SourceCard
