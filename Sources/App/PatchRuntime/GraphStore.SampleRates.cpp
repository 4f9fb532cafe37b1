// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/PatchRuntime/GraphStore.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string_view>

#include "FerrowaveCore/Devices/DeviceControls.hpp"
#include "FerrowaveCore/Logging/FWLog.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "Foundation/WholeNumber.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;
using Category = FWLog::Category;

// A device within this many hertz of its held rate is left alone.
constexpr double kRateTolerance = 1.0;
// Another attempt on the same sink waits this long: a device that refuses is not hammered.
constexpr auto kHoldRetryInterval = 5s;
// Devices take a moment to run at a new rate before the patch is restarted on them.
constexpr Duration kSettleDelay = 400ms;
// The system lets go of a headset's microphone a moment after the default input moved away from it.
constexpr Duration kHeadsetReleaseWait = 1s;
// An output at or below this volume counts as muted.
constexpr float kMutedVolume = 0.0001f;
constexpr std::string_view kBuiltInMicrophone = "BuiltInMicrophoneDevice";

// A Bluetooth device's address: the first non-empty piece of its uid before a ':'; its microphone and
// its speaker share it.
std::string addressPrefix(const std::string& uid) {
    std::size_t start = 0;
    while (start <= uid.size()) {
        const std::size_t end = std::min(uid.find(':', start), uid.size());
        if (end > start) return uid.substr(start, end - start);
        start = end + 1;
    }
    return uid;
}

// An input to make the default instead of a headset's microphone: the built-in microphone, else any
// plain input that is neither wireless, virtual nor a patch's own device.
const AudioDevice* replacementInput(const AudioDeviceLists& devices) {
    if (const AudioDevice* builtIn = devices.input(kBuiltInMicrophone)) return builtIn;
    const auto& inputs = devices.inputs();
    const auto found = std::find_if(inputs.begin(), inputs.end(), [](const AudioDevice& d) {
        return !d.isBluetooth() && !d.isVirtual() && !d.uid.starts_with("FW-");
    });
    return found == inputs.end() ? nullptr : &*found;
}

}  // namespace

// --- Held sample rates ---------------------------------------------------------------------------------

void GraphStore::enforceHeldSampleRates() {
    const auto scope = edit();
    for (const auto& s : document_.sinks()) {
        if (!s.holdSampleRate) continue;
        const auto device = outputDevice(s.uid);
        if (!device) continue;
        const double held = *s.holdSampleRate;
        const double current = device->sampleRate;
        const auto rates = DeviceSampleRate::available(device->id);
        if (!(current > 0) || std::abs(current - held) <= kRateTolerance ||
            std::find(rates.begin(), rates.end(), held) == rates.end())
            continue;
        const WallTime now = Clock::wallNow();
        if (const auto last = holdAttempts_.find(s.uid);
            last != holdAttempts_.end() && now - last->second < kHoldRetryInterval)
            continue;
        holdAttempts_[s.uid] = now;

        // A headset drops to its telephone rate while the system uses its microphone: the default input
        // moves away first, unless this patch itself records from that microphone.
        bool released = false;
        if (device->isBluetooth()) {
            const std::string address = addressPrefix(device->uid);
            const auto defaultInput = AudioDeviceLister::defaultInputUID();
            if (defaultInput && defaultInput->starts_with(address)) {
                const bool ownSource =
                    std::any_of(document_.sources().begin(), document_.sources().end(), [&](const PatchEndpoint& e) {
                        return e.kind == PatchEndpoint::Kind::device && e.enabled &&
                               e.uid.starts_with(address);
                    });
                if (ownSource) {
                    FWLog::info(Category::hw,
                                fmt::format("48-kHz-Halten[{}]: übersprungen — Headset-Mikro ist "
                                            "Quelle dieses Patches",
                                            device->name));
                    continue;
                }
                if (const AudioDevice* replacement = replacementInput(*hardware_.deviceLists())) {
                    released = AudioDeviceLister::setDefaultInput(replacement->uid);
                    FWLog::info(
                        Category::hw,
                        fmt::format("48-kHz-Halten[{}]: Standard-Eingabe → {} (Headset-Mikro freigeben) {}",
                                    device->name, replacement->name, released ? "ok" : "fehlgeschlagen"));
                }
            }
        }

        auto setRate = [weak = weakRef(), id = device->id, held, name = device->name, current] {
            GraphStore* self = weak.get();
            if (!self) return;
            const auto scope = self->edit();
            const bool set = DeviceSampleRate::set(id, held);
            FWLog::info(Category::hw,
                        fmt::format("48-kHz-Halten[{}]: {} → {} Hz {}", name, wholeNumber(current),
                                    wholeNumber(held), set ? "gesetzt" : "abgelehnt"));
            // Refused or not, the devices are read again: the rate may have moved anyway.
            self->settleAfterRateChange();
        };
        if (released)
            DispatchQueue::main().asyncAfter(kHeadsetReleaseWait, std::move(setRate));
        else
            setRate();
    }
}

void GraphStore::settleAfterRateChange() {
    DispatchQueue::main().asyncAfter(kSettleDelay, [weak = weakRef()] {
        GraphStore* self = weak.get();
        if (!self) return;
        const auto scope = self->edit();
        self->refresh();
        if (self->isRunning()) self->rebuild("Sample-Rate-Wechsel");
    });
}

// --- Rates set by hand -----------------------------------------------------------------------------------

std::vector<double> GraphStore::availableSampleRates(const std::string& deviceUID) const {
    const AudioDevice* device = hardware_.inputDevice(deviceUID);
    if (!device) device = hardware_.outputDevice(deviceUID);
    if (!device || !DeviceSampleRate::isSettable(device->id)) return {};
    return DeviceSampleRate::available(device->id);
}

void GraphStore::setDeviceSampleRate(const std::string& deviceUID, double rate) {
    const auto scope = edit();
    const AudioDevice* device = hardware_.inputDevice(deviceUID);
    if (!device) device = hardware_.outputDevice(deviceUID);
    if (device && DeviceSampleRate::set(device->id, rate)) settleAfterRateChange();
}

void GraphStore::alignSampleRates() {
    const auto scope = edit();
    if (!sampleRateFixTarget_) return;
    const double target = *sampleRateFixTarget_;
    auto devices = activeSources();
    const auto outputs = outputDevices();
    devices.insert(devices.end(), outputs.begin(), outputs.end());
    for (const auto& device : devices) {
        if (device.sampleRate == target || !DeviceSampleRate::isSettable(device.id)) continue;
        const auto rates = DeviceSampleRate::available(device.id);
        // A refusal leaves the device as it was; the warning after the settle tells.
        if (std::find(rates.begin(), rates.end(), target) != rates.end())
            DeviceSampleRate::set(device.id, target);
    }
    settleAfterRateChange();
}

// --- Output mutes released from outside ---------------------------------------------------------------

void GraphStore::releaseRaisedOutputMutes() {
    const auto scope = edit();
    const std::string own = ownDeviceUID();
    std::vector<std::pair<std::string, float>> raised;
    for (const auto& [uid, controls] : hardware_.outputControls()) {
        if (!controls.muted.value_or(false) || uid == own) continue;
        const AudioDevice* device = hardware_.outputDevice(uid);
        if (!device) continue;
        // A device without a volume of its own stays muted: only its volume tells it was raised.
        const auto volume = DeviceVolume::get(device->id, HALScope::output);
        if (!volume || !(*volume > kMutedVolume)) continue;
        raised.emplace_back(uid, *volume);
    }
    if (raised.empty()) return;
    for (const auto& [uid, volume] : raised)
        editOutputControls(uid, [volume](OutputControls& c) {
            c.volume = volume;
            c.muted = false;
        });
    // The outputs are heard again.
    if (run_.engine()) run_.engine()->applyMatrixRoutes(resolveRoutes());
}

// --- Exclusive outputs -----------------------------------------------------------------------------------

void GraphStore::enforceExclusiveOutputs() {
    const auto scope = edit();
    const auto present = [this](const PatchEndpoint& s) { return outputDevice(s.uid).has_value(); };
    const auto exclusive = std::find_if(document_.sinks().begin(), document_.sinks().end(), [&](const PatchEndpoint& s) {
        return s.exclusiveWhenConnected && present(s);
    });

    if (exclusive == document_.sinks().end()) {
        if (!document_.exclusiveRestoreUIDs()) return;
        const std::vector<std::string> restore = *document_.exclusiveRestoreUIDs();
        edit().setExclusiveRestoreUIDs(std::nullopt);
        for (const auto& uid : restore) setSinkEnabled(uid, true);
        FWLog::info(Category::graph,
                    fmt::format("Exklusiv[{}]: getrennt — {} Ausgänge wieder an", document_.name(), restore.size()));
        notifyMutation();
        return;
    }
    // Active already: sinks the user switched on meanwhile stay on.
    if (document_.exclusiveRestoreUIDs()) return;

    const std::string exclusiveUID = exclusive->uid;
    const std::string label = exclusive->displayName.value_or(exclusiveUID);
    const std::string own = ownDeviceUID();
    std::vector<std::string> others;
    for (const auto& s : document_.sinks())
        if (s.enabled && s.uid != exclusiveUID && s.uid != own) others.push_back(s.uid);
    // Remembered before anything is switched, so a rebuild on the way finds the state active.
    edit().setExclusiveRestoreUIDs(others);
    for (const auto& uid : others) setSinkEnabled(uid, false);
    if (const PatchEndpoint* e = sink(exclusiveUID); e && !e->enabled) setSinkEnabled(exclusiveUID, true);
    FWLog::info(Category::graph,
                fmt::format("Exklusiv[{}]: {} verbunden — {} Ausgänge aus", document_.name(), label, others.size()));
    notifyMutation();
}

}  // namespace fw
