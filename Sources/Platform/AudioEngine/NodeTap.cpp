// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "AudioEngine/NodeTap.hpp"

#include <algorithm>
#include <cstring>

namespace fw {

// Carries rendered audio from the render thread to a tap block, either directly or through a ring
// with one region per channel. write() fills the ring and advances written_, while drain() copies
// whole buffers out and advances read_; each side stores only its own index. The ring holds at
// least 16 buffers and the buffer at least one frame, since drain() would never finish with a size
// of zero.
NodeTap::NodeTap(const AudioFormat& format, std::uint32_t bufferSize, AudioNode::TapBlock block)
    : channels_(format.channelCount),
      capacity_(std::max<std::uint32_t>(16 * bufferSize, 16384)),
      ring_(static_cast<std::size_t>(channels_) * capacity_, 0.0f),
      buffer_(std::in_place, format, std::max(bufferSize, 1u)),
      block_(std::move(block)) {}

NodeTap::NodeTap(AudioNode::RenderTapBlock block) : renderBlock_(std::move(block)) {}

void NodeTap::write(const AudioBufferList& data, std::uint32_t frames, double sampleTime) noexcept {
    // A render tap has to leave here: its capacity_ is 0, by which the ring position below could
    // not be computed.
    if (renderBlock_) {
        renderBlock_(data, frames);
        return;
    }
    const std::uint64_t w = written_.load(std::memory_order_relaxed);
    const std::uint64_t r = read_.load(std::memory_order_acquire);
    // The indices count frames without wrapping, so w - r is the fill level. A slice that does not
    // fit is dropped whole, never in part.
    if (w - r + frames > capacity_) {
        dropped_.fetch_add(frames, std::memory_order_relaxed);
        return;
    }
    // Up to the ring's end, then from its start.
    const auto start = static_cast<std::size_t>(w % capacity_);
    // With a capacity of 16384 and w at 16300, 512 frames split into 84 at the end and 428 at the
    // start.
    const std::size_t first = std::min<std::size_t>(frames, capacity_ - start);
    for (std::uint32_t c = 0; c < channels_; ++c) {
        const auto* src = c < data.numberBuffers ? static_cast<const float*>(data.buffers[c].data) : nullptr;
        float* dst = ring_.data() + static_cast<std::size_t>(c) * capacity_;
        if (src) {
            std::memcpy(dst + start, src, first * sizeof(float));
            std::memcpy(dst, src + first, (frames - first) * sizeof(float));
        } else {
            // Channels the data lacks are zeroed, or samples from the ring's previous lap would be
            // heard again.
            std::memset(dst + start, 0, first * sizeof(float));
            std::memset(dst, 0, (frames - first) * sizeof(float));
        }
    }
    lastSampleTime_.store(sampleTime + frames, std::memory_order_relaxed);
    lastWriteEnd_.store(w + frames, std::memory_order_relaxed);
    // Stored last with release, so that a worker seeing the new index also sees the samples and
    // times written before it.
    written_.store(w + frames, std::memory_order_release);
}

void NodeTap::writeSilence(std::uint32_t frames) noexcept {
    if (renderBlock_) renderBlock_(AudioBufferList{}, frames);
}

void NodeTap::drain() {
    if (!buffer_) return;
    PCMBuffer& buffer = *buffer_;
    const std::uint32_t size = buffer.frameCapacity();
    for (;;) {
        const std::uint64_t w = written_.load(std::memory_order_acquire);
        const std::uint64_t r = read_.load(std::memory_order_relaxed);
        // An incomplete remainder stays in the ring until later writes fill it up.
        if (w - r < size) return;
        buffer.setFrameLength(size);
        const auto start = static_cast<std::size_t>(r % capacity_);
        const std::size_t first = std::min<std::size_t>(size, capacity_ - start);
        for (std::uint32_t c = 0; c < channels_; ++c) {
            const float* src = ring_.data() + static_cast<std::size_t>(c) * capacity_;
            float* dst = buffer.floatChannelData()[c];
            std::memcpy(dst, src + start, first * sizeof(float));
            std::memcpy(dst + first, src, (size - first) * sizeof(float));
        }
        // The samples are already copied, so the space is given back before the block runs and a
        // slow block does not hold it.
        read_.store(r + size, std::memory_order_release);
        // The first frame's time, from the newest write: the ring holds contiguous render output.
        const double end = lastSampleTime_.load(std::memory_order_relaxed);
        const std::uint64_t endIndex = lastWriteEnd_.load(std::memory_order_relaxed);
        // Counts back from the newest write using the old read index: end 10000, endIndex 2048 and
        // r 512 give 8464.
        const AudioTimeStamp when{end - static_cast<double>(endIndex - r), 0};
        if (block_) block_(buffer, when);
    }
}

}  // namespace fw
