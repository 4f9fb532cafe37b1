// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "AudioUnits/AudioUnit.hpp"
#include "CoreAudio/PropertyValue.hpp"

namespace fw {

/// The unit that plays an engine's output on a device of the hardware layer. It runs one I/O procedure
/// on its current device; each cycle it asks its render source for the client channels (the engine's
/// output format) and spreads them over the device's channels through the channel map: device channel
/// d plays client channel map[d] (−1: silence); without a map, client channel d plays on device channel
/// d. Properties: the current device (2000, global scope; moving it while running moves the I/O) and
/// the channel map (2002, output scope).
class AudioOutputUnit final : public AudioUnit {
public:
    static constexpr AudioComponentDescription description{fourCC("auou"), fourCC("ahal"), fourCC("appl"), 0, 0};

    /// Renders `frames` frames of every client channel into `clientData` (one buffer per channel), or
    /// sets AURenderAction::outputIsSilence in `flags` and leaves them: the slice is silence.
    /// Thread: the device's I/O thread (real time). Must not: allocate, log, throw, wait.
    using RenderSource = std::function<OSStatus(AudioUnitRenderActionFlags& flags, const AudioTimeStamp& time,
                                                std::uint32_t frames, AudioBufferList& clientData)>;

    AudioOutputUnit();
    ~AudioOutputUnit() override;

    OSStatus getProperty(AudioUnitPropertyID property, AudioUnitScope scope, AudioUnitElement element,
                         AudioUnitPropertyValue& value) const override;
    /// Setting the current device calls the property's listeners on the calling thread. A new channel
    /// map reaches the I/O thread at one of its next cycles.
    OSStatus setProperty(AudioUnitPropertyID property, AudioUnitScope scope, AudioUnitElement element,
                         const AudioUnitPropertyValue& value) override;

    /// The engine's side. Thread: main queue, while the unit does not run.
    void setRenderSource(RenderSource source);
    void setClientChannels(std::uint32_t channels);

    /// Starts or stops playing on the current device. When stopIO() returns, no cycle runs any more: the
    /// hardware layer's stop waits for a cycle in progress. Thread: main queue.
    OSStatus startIO();
    void stopIO();
    bool isRunningIO() const noexcept { return ioProc_ != 0; }

    /// Ramps what the unit plays down to silence over `frames` frames from the next cycle on, then plays
    /// only silence (without asking its render source) until the I/O starts again, so that stopping
    /// afterwards cuts nothing. A fade asked for while one is under way changes nothing.
    /// Thread: any (an atomic the I/O cycle reads).
    void fadeOut(std::uint32_t frames) noexcept;
    /// The fade and a whole cycle of silence after it have been played, or no I/O runs.
    /// Thread: main queue.
    bool isFadedOut() const noexcept;

    AUInternalRenderBlock internalRenderBlock() override;

private:
    struct State;
    OSStatus createIO();
    void useMappedOutputs(AudioDeviceIOProcID proc, const std::vector<std::int32_t>& map);
    void ignoreInput(AudioDeviceIOProcID proc);
    void destroyIO();

    AudioObjectID device_ = kAudioObjectUnknown;
    AudioObjectID ioDevice_ = kAudioObjectUnknown;
    AudioDeviceIOProcID ioProc_ = 0;
    std::shared_ptr<State> state_;
};

}  // namespace fw
