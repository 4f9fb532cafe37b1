// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "AudioEngine/AudioNode.hpp"

namespace fw {

/// What a tap on a node's output bus needs: a single-producer, single-consumer ring that the render
/// thread fills and the engine's tap worker empties in buffers of the tap's size; or, for a render tap,
/// only the block the render thread hands each slice to.
class NodeTap {
public:
    NodeTap(const AudioFormat& format, std::uint32_t bufferSize, AudioNode::TapBlock block);
    explicit NodeTap(AudioNode::RenderTapBlock block);

    /// Whether the engine's tap worker has anything to hand over: false for a render tap.
    bool drains() const noexcept { return !renderBlock_; }

    /// Copies what the bus rendered; drops it when the worker has fallen behind by the whole ring.
    /// Thread: render thread (real time). Must not: allocate, log, throw, wait.
    void write(const AudioBufferList& data, std::uint32_t frames, double sampleTime) noexcept;
    /// A slice of silence the bus was not rendered for: a render tap's block is handed a list without
    /// buffers; a drained tap is never asked (an engine with one renders on).
    /// Thread: render thread (real time). Must not: allocate, log, throw, wait.
    void writeSilence(std::uint32_t frames) noexcept;

    /// Hands every complete buffer to the block. Thread: the engine's tap worker.
    void drain();

    std::uint64_t droppedFrames() const noexcept { return dropped_.load(std::memory_order_relaxed); }

private:
    std::uint32_t channels_ = 0;
    std::uint32_t capacity_ = 0;
    std::vector<float> ring_;
    std::atomic<std::uint64_t> written_{0};
    std::atomic<std::uint64_t> read_{0};
    std::atomic<double> lastSampleTime_{0};
    std::atomic<std::uint64_t> lastWriteEnd_{0};
    std::atomic<std::uint64_t> dropped_{0};
    std::optional<PCMBuffer> buffer_;
    AudioNode::TapBlock block_;
    AudioNode::RenderTapBlock renderBlock_;
};

}  // namespace fw
