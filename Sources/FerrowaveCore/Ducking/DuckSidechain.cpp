// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/Ducking/DuckSidechain.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "Accelerate/VectorOps.hpp"
#include "CoreAudio/HAL.hpp"
#include "FerrowaveCore/Devices/AudioDevice.hpp"
#include "FerrowaveCore/Devices/CaptureBlock.hpp"
#include "FerrowaveCore/Ducking/DuckBus.hpp"

namespace fw {
namespace {

// A floor that is not a number would turn the envelope into NaN for good, and one below 0 would invert
// the targets: such a floor lowers nothing.
DuckSidechain::Params cleaned(DuckSidechain::Params params) {
    params.floorGain = std::isfinite(params.floorGain) ? std::clamp(params.floorGain, 0.0f, 1.0f) : 1.0f;
    return params;
}

}  // namespace

std::unique_ptr<DuckSidechain> DuckSidechain::create(std::string deviceUID, int slot, const Params& params,
                                                     DuckBus& bus) {
    // A device of that uid without inputs is passed over: only a microphone can drive a rule.
    const auto device = AudioDeviceLister::device(deviceUID);
    if (!device || device->inputChannels <= 0) return nullptr;
    const double rate =
        std::isfinite(device->sampleRate) && device->sampleRate > 0 ? device->sampleRate : fallbackSampleRate;
    return std::unique_ptr<DuckSidechain>(
        new DuckSidechain(std::move(deviceUID), slot, device->id, rate, params, bus));
}

DuckSidechain::DuckSidechain(std::string deviceUID, int slot, AudioObjectID deviceID, double sampleRate,
                             const Params& params, DuckBus& bus)
    : deviceUID_(std::move(deviceUID)),
      slot_(slot),
      deviceID_(deviceID),
      sampleRate_(sampleRate),
      bus_(bus),
      params_(cleaned(params)),
      cycleParams_(params_) {}

DuckSidechain::~DuckSidechain() {
    // The I/O procedure holds a plain pointer to this sidechain: it must be gone before any member is.
    stop();
}

bool DuckSidechain::start() {
    if (ioProcID_) return true;
    // No cycle runs yet, so the envelope is still ours to set: measure from where stop() left the slot.
    envelope_ = DuckEnvelope{};
    AudioDeviceIOProcID procID = 0;
    const OSStatus created = HAL::createIOProcIDWithBlock(
        deviceID_, captureBlock([this](const AudioBufferList& input) { capture(input); }), procID);
    if (created != HALStatus::noError || procID == 0) return false;
    if (HAL::startDevice(deviceID_, procID) != HALStatus::noError) {
        HAL::destroyIOProcID(deviceID_, procID);
        return false;
    }
    ioProcID_ = procID;
    return true;
}

void DuckSidechain::update(const Params& params) {
    const Params next = cleaned(params);
    std::lock_guard lock(paramsLock_);
    params_ = next;
}

void DuckSidechain::stop() {
    if (ioProcID_) {
        // Statuses ignored: a microphone that has gone took its procedure with it.
        HAL::stopDevice(deviceID_, *ioProcID_);
        HAL::destroyIOProcID(deviceID_, *ioProcID_);
        ioProcID_.reset();
    }
    // After the procedure is gone, so no late cycle writes over it.
    bus_.set(slot_, 1.0f);
}

bool DuckSidechain::isAlive() const {
    std::uint32_t alive = 0;
    return HAL::getProperty(deviceID_, {HALSelector::deviceIsAlive, HALScope::global, HALElement::main},
                            alive) == HALStatus::noError &&
           alive != 0;
}

void DuckSidechain::capture(const AudioBufferList& input) noexcept {
    if (paramsLock_.try_lock()) {
        cycleParams_ = params_;
        paramsLock_.unlock();
    }

    // One peak over every sample of every buffer, whatever the channel layout; the cycle is as long as
    // its longest buffer.
    float peak = 0;
    std::uint32_t frames = 0;
    for (std::uint32_t b = 0; b < input.numberBuffers; ++b) {
        const AudioBuffer& buffer = input.buffers[b];
        if (!buffer.data) continue;
        const std::uint32_t samples = buffer.dataByteSize / 4;
        frames = std::max(frames, samples / std::max<std::uint32_t>(buffer.numberChannels, 1));
        peak = std::max(peak, VectorOps::peakMagnitude(static_cast<const float*>(buffer.data), samples));
    }
    if (frames < 1) return;

    const float gain =
        envelope_.process(peak, static_cast<int>(frames), sampleRate_, cycleParams_.thresholdLinear,
                          cycleParams_.floorGain, cycleParams_.attackMs, cycleParams_.releaseMs);
    bus_.set(slot_, gain);
}

}  // namespace fw
