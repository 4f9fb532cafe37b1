// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <memory>

struct fw_aec3;

namespace fw {

/// Owns one handle of the C echo canceller: cleans one mono microphone frame of 10 ms against a mono or
/// stereo loudspeaker reference per call.
class EchoCanceller {
public:
    /// Null when the canceller cannot be created (rate not 16000, 32000 or 48000, channels not 1 or 2,
    /// no memory). Thread: main queue.
    static std::unique_ptr<EchoCanceller> create(int sampleRate, int referenceChannels);

    /// Thread: main queue, while no capture callback runs.
    ~EchoCanceller();
    EchoCanceller(const EchoCanceller&) = delete;
    EchoCanceller& operator=(const EchoCanceller&) = delete;

    /// Cleans exactly one frame of `mic` in place against one frame per reference channel; true when the
    /// frame was cleaned.
    /// Thread: capture I/O thread (real time). Must not: allocate, log, throw, wait.
    bool process(float* mic, const float* const* reference) noexcept;

    int sampleRate() const noexcept { return sampleRate_; }
    int referenceChannels() const noexcept { return referenceChannels_; }
    int frameSize() const noexcept { return frameSize_; }

    /// Frames the canceller could not clean so far. Thread: any.
    std::uint64_t rejectedFrames() const noexcept;

    /// The echo path's delay in milliseconds as the canceller found it from the signals; −1 until then.
    /// Thread: any.
    int echoPathDelayMs() const noexcept;

private:
    EchoCanceller(int sampleRate, int referenceChannels, fw_aec3* handle);

    int sampleRate_;
    int referenceChannels_;
    int frameSize_;
    fw_aec3* handle_;
};

}  // namespace fw
