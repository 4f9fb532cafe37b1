// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <vector>

#include "CoreAudio/CoreAudioTypes.hpp"
#include "Foundation/UnfairLock.hpp"

namespace fw {

class DuckBus;

/// Ducks single outputs of a running patch after its matrix mixer: each sink's channels (a block of
/// the matrix output) are multiplied by a gain that follows the lowest duck-bus slot named in the
/// sink's mask, smoothed per sample with a 5 ms one-pole.
class SinkDuckApplier {
public:
    /// `offsets[i]`, `counts[i]`: first matrix output channel and channel count of sink i.
    SinkDuckApplier(std::vector<int> offsets, std::vector<int> counts, double sampleRate, DuckBus& bus);

    /// One slot mask per sink, in sink order; missing masks count as 0. Thread: main queue.
    void setMasks(const std::vector<std::uint64_t>& masks);

    /// Applies the sinks' gains to a rendered matrix output (one buffer per channel).
    /// Thread: render thread (real time). Must not: allocate, log, throw, wait; masksLock_ is held for
    /// a copy only.
    void process(AudioBufferList& buffers, std::uint32_t frames) noexcept;

    /// The render notification to register on the matrix unit with the applier as context: acts on the
    /// post-render call of bus 0 only.
    /// Thread: render thread (real time).
    static OSStatus renderNotify(void* applier, std::uint32_t* actionFlags, const AudioTimeStamp* timestamp,
                                 std::uint32_t busNumber, std::uint32_t frames, AudioBufferList* data);

private:
    std::vector<int> offsets_;
    std::vector<int> counts_;
    DuckBus& bus_;
    float smooth_;
    UnfairLock masksLock_;
    std::vector<std::uint64_t> masks_;  // guarded by masksLock_
    std::vector<std::uint64_t> maskScratch_;
    std::vector<float> current_;
};

}  // namespace fw
