// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/Engine/InputBridge.hpp"

#include <algorithm>
#include <cstring>

// The read side of the bus rings: each bus's source node reads its ring at the priming distance behind
// the writer on the engine's render thread.

namespace fw {

InputBridge::BusRings::BusRings(int busCount, std::int64_t primeFrames)
    : busCount(busCount),
      primeFrames(primeFrames),
      ring(static_cast<std::size_t>(busCount) * 2 * ringFrames, 0.0f),
      readers(std::make_unique<Reader[]>(static_cast<std::size_t>(busCount))),
      soundEnds(std::make_unique<std::atomic<std::int64_t>[]>(static_cast<std::size_t>(busCount))) {}

std::int64_t InputBridge::BusRings::backlogLimit(std::uint32_t frames) const noexcept {
    // While this render copies, the writer may finish one block and write the next, over the slots of
    // frames a ring behind it. The ring is sized so that prime + 2n stays clear of them for every render
    // the engine asks for; only a larger render (or a block beyond the hardware's) is held closer. A
    // device cycle longer than a render is captured in one block and rendered in slices: before its
    // first slice the reader lags by that whole block, which is no backlog, so n counts as the block.
    const std::int64_t span = std::max<std::int64_t>(frames, lastWrite.load(std::memory_order_relaxed));
    const std::int64_t safe = ringFrames - 2 * largestWrite.load(std::memory_order_relaxed);
    return std::max<std::int64_t>(0, std::min(primeFrames + 2 * span, safe));
}

std::int64_t InputBridge::BusRings::readDistance(std::uint32_t frames) const noexcept {
    // The priming distance holds at the cycle's last slice: a block longer than this render is read in
    // slices, the first of them that much further behind.
    const std::int64_t slices = std::max<std::int64_t>(0, lastWrite.load(std::memory_order_relaxed) - frames);
    return std::min(primeFrames + slices, backlogLimit(frames));
}

void InputBridge::BusRings::render(int bus, std::uint32_t frames, AudioBufferList* output) noexcept {
    Reader& reader = readers[bus];
    reader.renderCalls.fetch_add(1, std::memory_order_relaxed);

    const std::uint32_t buffers = output ? output->numberBuffers : 0;
    float* left = buffers >= 1 ? static_cast<float*>(output->buffers[0].data) : nullptr;
    float* right = buffers >= 2 ? static_cast<float*>(output->buffers[1].data) : nullptr;
    const std::size_t n = frames;

    std::int64_t r = reader.readIndex.load(std::memory_order_acquire);
    const std::int64_t w = writeIndex.load(std::memory_order_acquire);
    // largestWrite and lastWrite were stored before writeIndex's release, so they cover every block below w.
    const std::int64_t limit = backlogLimit(frames);
    // Priming never goes back before what was read already: that would be heard twice.
    const std::int64_t distance = std::min(readDistance(frames), std::max(primeFrames, w - r));

    if (reader.primed.load(std::memory_order_acquire) == 0) {
        if (w - r < primeFrames) {
            if (left) std::memset(left, 0, n * sizeof(float));
            if (right) std::memset(right, 0, n * sizeof(float));
            return;
        }
        r = w - distance;
        reader.primed.store(1, std::memory_order_release);
        reader.fadeInPending.store(1, std::memory_order_release);
    }
    if (w - r > limit) {
        // Too far behind: jump back to the priming distance; the skipped audio is dropped unfaded.
        r = w - distance;
        reader.fadeInPending.store(1, std::memory_order_release);
    }

    // The frames the writer has completed come first, silence after them.
    const auto copied =
        static_cast<std::size_t>(std::clamp<std::int64_t>(w - r, 0, static_cast<std::int64_t>(n)));
    const float* ringLeft = leftOf(bus);
    const float* ringRight = rightOf(bus);
    const std::size_t start = slotOf(r);
    const std::size_t first = std::min(copied, static_cast<std::size_t>(ringFrames) - start);
    if (left) {
        std::memcpy(left, ringLeft + start, first * sizeof(float));
        std::memcpy(left + first, ringLeft, (copied - first) * sizeof(float));
        std::memset(left + copied, 0, (n - copied) * sizeof(float));
    }
    if (right) {
        std::memcpy(right, ringRight + start, first * sizeof(float));
        std::memcpy(right + first, ringRight, (copied - first) * sizeof(float));
        std::memset(right + copied, 0, (n - copied) * sizeof(float));
    }
    r += static_cast<std::int64_t>(copied);

    if (copied > 0 && reader.fadeInPending.load(std::memory_order_acquire) == 1) {
        reader.fadeInPending.store(0, std::memory_order_release);
        const std::size_t length = std::min<std::size_t>(copied, fadeFrames);
        for (std::size_t k = 0; k < length; ++k) {
            const float g = static_cast<float>(k + 1) / static_cast<float>(length);
            if (left) left[k] *= g;
            if (right) right[k] *= g;
        }
    }

    if (copied == n) {
        reader.underrunStreak.store(0, std::memory_order_release);
        reader.readIndex.store(r, std::memory_order_release);
        return;
    }

    // Underrun: fade out what arrived, fade in what comes next, and re-prime after a streak.
    if (copied > 0) {
        const std::size_t length = std::min<std::size_t>(copied, fadeFrames);
        for (std::size_t k = 0; k < length; ++k) {
            const float g = static_cast<float>(length - k) / static_cast<float>(length);
            const std::size_t at = copied - length + k;
            if (left) left[at] *= g;
            if (right) right[at] *= g;
        }
    }
    reader.fadeInPending.store(1, std::memory_order_release);
    const std::int64_t streak = reader.underrunStreak.load(std::memory_order_acquire) + 1;
    if (streak < reprimeStreak) {
        reader.underrunStreak.store(streak, std::memory_order_release);
    } else {
        reader.underrunStreak.store(0, std::memory_order_release);
        reader.primed.store(0, std::memory_order_release);
    }
    reader.readIndex.store(r, std::memory_order_release);
}

bool InputBridge::BusRings::isSilentAhead(int bus, std::uint32_t frames) const noexcept {
    const std::int64_t w = writeIndex.load(std::memory_order_acquire);
    const std::int64_t r = readers[bus].readIndex.load(std::memory_order_acquire);
    // The render starts where the last one ended, or at the reading distance behind the writer.
    const std::int64_t start = std::min(r, w - readDistance(frames));
    return r + static_cast<std::int64_t>(frames) <= w && soundEnds[bus].load(std::memory_order_relaxed) <= start;
}

InputBridge::RingProgress InputBridge::ringProgress() const noexcept {
    RingProgress progress;
    progress.written = rings_->writeIndex.load(std::memory_order_acquire);
    for (int b = 0; b < rings_->busCount; ++b)
        progress.readMax =
            std::max(progress.readMax, rings_->readers[b].readIndex.load(std::memory_order_acquire));
    return progress;
}

}  // namespace fw
