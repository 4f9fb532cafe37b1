// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "App/HardwareControl/MonitorVolume.hpp"
#include "App/PatchModel/HardwareDSPStatusModel.hpp"
#include "App/PatchRuntime/GraphStore.hpp"
#include "FerrowaveCore/Devices/DeviceControls.hpp"
#include "FerrowaveCore/HardwareDSP/HardwareDSPRegistry.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "Foundation/Localization.hpp"
#include "Foundation/TextCompare.hpp"
#include "Foundation/WholeNumber.hpp"

namespace fw {
namespace {

/// An output at or below this volume counts as muted.
constexpr float mutedVolume = 0.0001f;

bool isMonitorTransport(std::uint32_t transport) {
    return transport == HALTransport::hdmi || transport == HALTransport::displayPort;
}

// The endpoints, each named as `nameOf` says (null leaves it alone), in their order; nothing when no name
// changes, so that a refresh copies no list it leaves as it is.
template <typename NameOf>
std::optional<std::vector<PatchEndpoint>> renamed(const std::vector<PatchEndpoint>& endpoints, NameOf nameOf) {
    std::optional<std::vector<PatchEndpoint>> result;
    for (std::size_t i = 0; i < endpoints.size(); ++i) {
        const std::string* name = nameOf(endpoints[i]);
        if (!name || endpoints[i].displayName == *name) continue;
        if (!result) result = endpoints;
        (*result)[i].displayName = *name;
    }
    return result;
}

}  // namespace

void GraphStore::refresh() {
    refresh(AudioDeviceLists::current(hardware_.deviceLists()), ProgramLists::current(hardware_.programLists()));
}

void GraphStore::refresh(std::shared_ptr<const AudioDeviceLists> devices, std::shared_ptr<const ProgramLists> programs) {
    const auto scope = edit();
    setDeviceLists(std::move(devices));

    enforceHeldSampleRates();
    enforceExclusiveOutputs();
    syncAirPlayVolumeState();
    refreshDisplayNames();
    seedFirstSource();
    setProgramLists(std::move(programs));

    loadAvailableUnitsIfNeeded();
    loadPendingUnits();
    refreshOutputVolumes();
    refreshInputControls();
    updateWarning();
}

void GraphStore::setDeviceLists(std::shared_ptr<const AudioDeviceLists> lists) {
    if (lists == hardware_.deviceLists()) return;
    const bool inputsChanged = lists->inputs() != inputs();
    const bool outputsChanged = lists->outputs() != outputs();
    // Taken even when equal: the patches refreshed together then hold one reading.
    hardware_.setDeviceLists(std::move(lists));
    if (inputsChanged) edit().mark(PatchChange::Property::inputs);
    if (outputsChanged) edit().mark(PatchChange::Property::outputs);
}

void GraphStore::refreshDisplayNames() {
    // Names follow the devices; they are saved with the next edit, so no mutation hook here.
    if (auto sources = renamed(document_.sources(), [&](const PatchEndpoint& s) -> const std::string* {
            if (s.kind != PatchEndpoint::Kind::device) return nullptr;
            const AudioDevice* device = hardware_.inputDevice(s.uid);
            return device ? &device->name : nullptr;
        }))
        setSources(std::move(*sources));

    const std::string own = ownDeviceUID();
    bool ownNamed = false;
    if (auto sinks = renamed(document_.sinks(), [&](const PatchEndpoint& s) -> const std::string* {
            if (s.uid == own) return std::exchange(ownNamed, true) ? nullptr : &document_.name();
            const AudioDevice* device = hardware_.outputDevice(s.uid);
            return device ? &device->name : nullptr;
        }))
        setSinks(std::move(*sinks));
}

void GraphStore::seedFirstSource() {
    if (!seedDefaults_) return;
    if (document_.sources().empty()) {
        // A USB microphone is the likelier one to speak into; failing that, the first input. Never one
        // of the driver's devices: its clock is silent and a patch's own device would feed it back.
        const auto first = [&](bool usbOnly) -> const AudioDevice* {
            for (const auto& device : inputs()) {
                if (device.uid.starts_with("FW-") || device.uid == InputBridge::clockMasterUID) continue;
                if (!usbOnly || localizedCaseInsensitiveContains(device.name, "USB")) return &device;
            }
            return nullptr;
        };
        const AudioDevice* chosen = first(true);
        if (!chosen) chosen = first(false);
        if (chosen) setSources({PatchEndpoint{.uid = chosen->uid}});
    }
    // Tried once: a patch on a machine without inputs is not seeded later. Its default routes come with
    // it, as its first start would give them, so that the graph shows the new patch as it will sound.
    if (!document_.sources().empty() || !document_.sinks().empty()) {
        seedDefaults_ = false;
        syncRoutes();
        notifyMutation();
    }
}

void GraphStore::refreshOutputVolumes() {
    const auto scope = edit();
    installDDCHook();
    MonitorVolume& monitors = services_.monitors;
    const bool overDisplayCable = monitors.isAvailable();
    // A monitor plugged, unplugged or renumbered: the monitor service searches its displays anew.
    std::vector<std::string> signature;
    if (overDisplayCable)
        for (const auto& device : outputs())
            if (isMonitorTransport(device.transportType)) signature.push_back(fmt::format("{}#{}", device.uid, device.id));
    std::sort(signature.begin(), signature.end());
    if (signature != ddcDisplaySignature_) {
        if (!ddcDisplaySignature_.empty()) monitors.forgetMonitors();
        ddcDisplaySignature_ = std::move(signature);
    }

    bool mutesChanged = false;
    for (const auto& device : outputDevices()) {
        bool supported = DeviceVolume::isSupported(device.id, HALScope::output);
        if (!supported && overDisplayCable && isMonitorTransport(device.transportType)) {
            // A monitor without a volume of its own is set over its display cable.
            if (const auto display = monitors.displayUUID(device.name)) {
                supported = true;
                if (ddcOutputs_.try_emplace(device.uid, *display).second) readMonitorVolume(device.uid, *display);
            }
        }
        const bool split = DeviceVolume::supportsChannelSplit(device.id, HALScope::output);
        const auto volume = DeviceVolume::get(device.id, HALScope::output);
        auto channelValues = DeviceVolume::channelValues(device.id, HALScope::output);
        editOutputControls(device.uid, [&](OutputControls& c) {
            c.volumeSupported = supported;
            c.channelSplitSupported = split;
            if (volume) {
                c.volume = *volume;
                mutesChanged = mutesChanged || c.muted != (*volume <= mutedVolume);
                c.muted = *volume <= mutedVolume;
            }
            if (!channelValues.empty()) c.channelVolumes = std::move(channelValues);
        });
    }
    // A sink muted or unmuted on its device is silenced or heard in the running matrix.
    if (mutesChanged && run_.engine()) run_.engine()->applyMatrixRoutes(resolveRoutes());
}

void GraphStore::readMonitorVolume(const std::string& sinkUID, const std::string& displayUUID) {
    // Answered on the monitor service's queue, if at all; a volume known meanwhile is not overwritten.
    services_.monitors.readVolume(displayUUID, [weak = weakRef(), sinkUID](std::optional<float> volume) {
        if (!volume) return;
        DispatchQueue::main().async([weak, sinkUID, v = *volume] {
            GraphStore* self = weak.get();
            if (!self || self->hardware_.outputControlsOf(sinkUID).volume) return;
            const auto scope = self->edit();
            self->editOutputControls(sinkUID, [v](OutputControls& c) { c.volume = v; });
            self->setOutputHWMutedEntry(sinkUID, v <= mutedVolume);
        });
    });
}

void GraphStore::refreshInputControls() {
    const auto scope = edit();
    installDriverVolumeListener();
    bool mutesChanged = false;
    auto dspModels = hardwareDSPModels_;
    for (const auto& s : document_.sources()) {
        if (s.kind != PatchEndpoint::Kind::device) continue;
        const AudioDevice* device = hardware_.inputDevice(s.uid);
        if (!device) {
            // An unplugged device offers none of its controls until it is back; its last values stay.
            editInputControls(s.uid, [](InputControls& c) {
                for (std::optional<bool>* supported :
                     {&c.volumeSupported, &c.muteSupported, &c.playThruSupported, &c.headphoneSupported})
                    if (*supported) *supported = false;
            });
            continue;
        }
        const auto volume = DeviceVolume::get(device->id, HALScope::input);
        const auto mute = DeviceMute::get(device->id, HALScope::input);
        const auto thru = DevicePlayThru::get(device->id);
        const auto headphone = DeviceVolume::get(device->id, HALScope::output);
        editInputControls(s.uid, [&](InputControls& c) {
            c.volumeSupported = DeviceVolume::isSupported(device->id, HALScope::input);
            if (volume) c.volume = *volume;
            c.muteSupported = mute.has_value();
            if (mute) {
                mutesChanged = mutesChanged || c.muted != *mute;
                c.muted = *mute;
            }
            c.playThruSupported = DevicePlayThru::isSupported(device->id);
            if (thru) c.playThru = *thru;
            c.headphoneSupported = DeviceVolume::isSupported(device->id, HALScope::output);
            if (headphone) c.headphoneVolume = *headphone;
        });
        // A microphone with a DSP of its own gets its model once; it keeps it while its card stays.
        if (!dspModels.contains(s.uid))
            if (auto controller = HardwareDSPRegistry::controller(*device))
                dspModels[s.uid] = std::make_shared<HardwareDSPStatusModel>(std::move(controller));
    }
    // A microphone muted or unmuted on its device is silent or heard at once.
    if (mutesChanged) applySourceGains();
    setHardwareDSPModels(std::move(dspModels));
}

void GraphStore::updateWarning() {
    const auto scope = edit();
    if (!excludedSourceUIDs_.empty()) {
        std::vector<std::string> names;
        for (const auto& uid : excludedSourceUIDs_) {
            if (const auto device = inputDevice(uid))
                names.push_back(device->name);
            else if (const PatchEndpoint* s = source(uid); s && s->displayName)
                names.push_back(*s->displayName);
            else
                names.push_back(uid);
        }
        std::sort(names.begin(), names.end());
        std::string joined;
        for (const auto& n : names) joined += (joined.empty() ? "" : ", ") + n;
        setWarning(localizedFormat(
            "%s: liefert kein Signal und blockiert den Patch — vorübergehend ausgeschlossen (Neustart versucht es erneut).",
            joined));
        setSampleRateFixTarget(std::nullopt);
        return;
    }
    // A plain device may be both a source and an output (a headset's microphone and earphones), but
    // what the microphone hears of it comes back round: said for as long as no rate problem is.
    const auto withoutRateProblem = [this] {
        const bool bothSides = std::any_of(document_.sources().begin(), document_.sources().end(), [&](const PatchEndpoint& s) {
            return s.kind == PatchEndpoint::Kind::device && sink(s.uid);
        });
        setWarning(bothSides
                       ? std::optional(localized("Gerät ist Quelle UND Ausgang — bei Mikrofon+Kopfhörer ok, "
                                                 "auf akustische Rückkopplung achten."))
                       : std::nullopt);
        setSampleRateFixTarget(std::nullopt);
    };
    const auto outputs = outputDevices();
    const auto sources = activeSources();
    if (outputs.empty() || sources.empty()) {
        withoutRateProblem();
        return;
    }
    const AudioDevice& reference = outputs.front();
    const double R = reference.sampleRate;
    std::vector<AudioDevice> compared = sources;
    compared.insert(compared.end(), outputs.begin(), outputs.end());
    for (const auto& d : compared) {
        if (d.sampleRate > 0 && R > 0 && d.sampleRate != R) {
            setWarning(localizedFormat("Sample-Raten ungleich — %s: %lld Hz vs. %s: %lld Hz. Kann Stille/Knacken geben.",
                                       d.name, static_cast<long long>(wholeNumber(d.sampleRate)), reference.name,
                                       static_cast<long long>(wholeNumber(R))));
            setSampleRateFixTarget(R);
            return;
        }
    }
    if (!(R > 0) || R == 48000) {
        withoutRateProblem();
        return;
    }
    setWarning(localizedFormat("Geräte laufen einheitlich auf %lld Hz — Ferrowave verarbeitet intern 48 kHz und "
                               "resampelt permanent. Besser: alle auf 48 kHz.",
                               static_cast<long long>(wholeNumber(R))));
    setSampleRateFixTarget(48000.0);
}

}  // namespace fw
