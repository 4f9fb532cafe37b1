// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <vector>

#include "CoreAudio/CoreAudioTypes.hpp"
#include "Foundation/HandOverBuffer.hpp"

namespace fw {

class DuckBus;

/// Ducks single outputs of a running patch after its matrix mixer: each sink's channels (a block of
/// the matrix output) are multiplied by a gain that follows the lowest duck-bus slot named in the
/// sink's mask, smoothed per sample with a 5 ms one-pole.
class SinkDuckApplier {
public:
    /// `offsets[i]`, `counts[i]`: first matrix output channel and channel count of sink i.
    SinkDuckApplier(std::vector<int> offsets, std::vector<int> counts, double sampleRate, DuckBus& bus);

    /// One slot mask per sink, in sink order; missing masks count as 0, extra ones are ignored. Takes
    /// effect at one of the next renders. Thread: main queue.
    void setMasks(const std::vector<std::uint64_t>& masks);

    /// Applies the sinks' gains to a rendered matrix output (one buffer per channel).
    /// Thread: render thread (real time). Must not: allocate, log, throw, wait; the masks' lock is only
    /// tried, and a render that finds it taken keeps the masks it has.
    void process(AudioBufferList& buffers, std::uint32_t frames) noexcept;

    /// The render notification to register on the matrix unit with the applier as context: acts on the
    /// post-render call of bus 0 only.
    /// Thread: render thread (real time). Must not: allocate, log, throw, wait.
    static OSStatus renderNotify(void* applier, std::uint32_t* actionFlags, const AudioTimeStamp* timestamp,
                                 std::uint32_t busNumber, std::uint32_t frames, AudioBufferList* data) noexcept;

private:
    std::vector<int> offsets_;
    std::vector<int> counts_;
    DuckBus& bus_;
    float smooth_;
    HandOverBuffer<std::uint64_t> masks_;
    std::vector<std::uint64_t> maskScratch_;  // the render thread's copy, one per sink
    std::vector<float> current_;
};

}  // namespace fw
