// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "App/Shell/FeedbackSounds.hpp"
#include "CoreAudio/CoreAudioTypes.hpp"
#include "CoreAudio/PropertyValue.hpp"
#include "Foundation/DispatchQueue.hpp"

namespace fw {

/// Plays the feedback sounds on the system's default output through the hardware layer, like any
/// other sound of the program: one I/O procedure on that device, started for a sound and stopped a
/// second after the last one ended, mixing one voice per event. A sound is resampled to the device's
/// rate once, before it first plays there. Starting and stopping happen on a queue of their own, so
/// the main queue never waits for the device.
/// Thread: play() on the main queue; the rest on the output's own queue and the device's I/O thread.
class FeedbackSoundOutput final : public FeedbackSounds::Output {
public:
    FeedbackSoundOutput();
    ~FeedbackSoundOutput() override;
    FeedbackSoundOutput(const FeedbackSoundOutput&) = delete;
    FeedbackSoundOutput& operator=(const FeedbackSoundOutput&) = delete;

    void play(AppSoundFeedback::Event event, std::shared_ptr<const FeedbackSound::Sound> sound) override;

    /// Stops the device and starts no sound after: the program's output is never destroyed, and its queue
    /// would otherwise still reach the hardware layer (a second's idle stop) while the process ends and
    /// the layer goes. Waits for the queue's task in progress. Thread: main queue, as the program ends.
    void close();

private:
    /// A sound at the device's rate with its volume applied; kept until the output goes, so the I/O
    /// thread may hold it without a reference count.
    struct Clip {
        std::vector<float> samples;
    };

    struct Voice {
        std::atomic<const Clip*> clip{nullptr};
        /// Raised for every play; the I/O thread restarts the voice when it sees a new value.
        std::atomic<std::uint32_t> generation{0};
        // I/O thread only.
        const Clip* playing = nullptr;
        std::uint32_t seen = 0;
        std::size_t position = 0;
    };

    void start(std::size_t voice, const std::shared_ptr<const FeedbackSound::Sound>& sound);
    /// Makes sure the procedure runs on the current default output; false when there is none.
    bool runOnDefaultOutput();
    void stopDevice();
    const Clip& clipFor(const std::shared_ptr<const FeedbackSound::Sound>& sound);

    /// Thread: the device's I/O thread (real time). Must not: allocate, lock, log or call the hardware
    /// layer; reads the voices' atomics (acquire) only.
    void render(AudioBufferList* output) noexcept;

    std::array<Voice, 3> voices_;
    std::atomic<bool> closed_{false};

    // The output's queue only.
    AudioObjectID device_ = kAudioObjectUnknown;
    AudioDeviceIOProcID proc_ = 0;
    double rate_ = 0;
    bool running_ = false;
    MonoTime busyUntil_{};
    TaskHandle idleStop_;
    std::map<std::pair<const FeedbackSound::Sound*, double>, std::unique_ptr<Clip>> clips_;
    std::vector<std::shared_ptr<const FeedbackSound::Sound>> keptSounds_;

    // Destroyed first (it ends its worker); tasks reach it through the pointer, never written again.
    std::unique_ptr<DispatchQueue> ownedQueue_;
    DispatchQueue* const queue_;
};

}  // namespace fw
