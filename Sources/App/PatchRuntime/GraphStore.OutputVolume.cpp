// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/PatchRuntime/GraphStore.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "App/Shell/AppSoundFeedback.hpp"
#include "FerrowaveCore/Devices/DeviceControls.hpp"
#include "Foundation/DispatchQueue.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;

// A gain moved by less than this is not a change the user hears.
constexpr float kAudibleGainChange = 1e-4f;
// Fader moves within this window reach the virtual device as one write.
constexpr Duration kDriverVolumeCoalescing = 33ms;
// The device's own notifications of what the store just wrote are ignored for this long.
constexpr Duration kDriverEchoWindow = 150ms;

constexpr double kSilenceDB = -144;
constexpr double kUnknownVolumeDB = -15;

}  // namespace

void GraphStore::setOutputGain(float gain) {
    const float previous = outputGain_;
    outputGain_ = gain;
    if (std::abs(gain - previous) > kAudibleGainChange)
        services_.sounds.play(AppSoundFeedback::Event::volumeChanged);
    applyOutputVolume();
    scheduleDriverVolumeSync();
    notifyMutation();
    outputGainChanged(outputGain_);
}

void GraphStore::setOutputMuted(bool muted) {
    outputMuted_ = muted;
    applyOutputVolume();
    syncDriverMute();
    notifyMutation();
    outputMutedChanged(outputMuted_);
}

void GraphStore::applyOutputVolume() {
    // A change during a fade-in or a postponed start must not make the output jump up.
    if (engine_) engine_->setOutputVolume(outputTarget() * outputFadeLevel_);
}

// --- The patch's own virtual device ------------------------------------------------------------------------

const AudioDevice* GraphStore::ownVirtualDevice() const {
    const std::string own = ownDeviceUID();
    const auto found =
        std::find_if(outputs_.begin(), outputs_.end(), [&](const AudioDevice& d) { return d.uid == own; });
    return found == outputs_.end() ? nullptr : &*found;
}

void GraphStore::scheduleDriverVolumeSync() {
    if (driverVolumeSyncPending_) return;  // the write already scheduled takes the newest gain
    driverVolumeSyncPending_ = true;
    DispatchQueue::main().asyncAfter(kDriverVolumeCoalescing, [weak = weakRef()] {
        GraphStore* self = weak.get();
        if (!self) return;
        self->driverVolumeSyncPending_ = false;
        self->syncDriverVolume();
    });
}

void GraphStore::syncDriverVolume() {
    if (!driverVolumeListenerInstalled_) return;
    const AudioDevice* device = ownVirtualDevice();
    if (!device) return;
    suppressDriverVolumeEcho_ = true;
    const float volume = std::clamp(outputGain_, 0.0f, 1.0f);
    DeviceVolume::set(device->id, volume, HALScope::input);
    DeviceVolume::set(device->id, volume, HALScope::output);
    startEchoWindow();
}

void GraphStore::syncDriverMute() {
    if (!driverVolumeListenerInstalled_) return;
    const AudioDevice* device = ownVirtualDevice();
    if (!device) return;
    suppressDriverVolumeEcho_ = true;
    DeviceMute::set(device->id, outputMuted_, HALScope::input);
    DeviceMute::set(device->id, outputMuted_, HALScope::output);
    startEchoWindow();
}

void GraphStore::startEchoWindow() {
    DispatchQueue::main().asyncAfter(kDriverEchoWindow, [weak = weakRef()] {
        if (GraphStore* self = weak.get()) self->suppressDriverVolumeEcho_ = false;
    });
}

// --- AirPlay ---------------------------------------------------------------------------------------------

double GraphStore::airPlayDB(std::string_view sinkUID) const {
    const std::string uid(sinkUID);
    if (const auto muted = outputHWMuted_.find(uid); muted != outputHWMuted_.end() && muted->second)
        return kSilenceDB;
    const auto volume = outputVolumes_.find(uid);
    if (volume == outputVolumes_.end()) return kUnknownVolumeDB;
    const float v = volume->second;
    if (!(v > 0)) return kSilenceDB;
    if (v >= 1) return 0;
    // 0…1 spans −30…0 dB.
    return 30.0 * v - 30.0;
}

}  // namespace fw
