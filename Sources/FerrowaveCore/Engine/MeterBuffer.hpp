// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "Foundation/HandOverBuffer.hpp"

namespace fw {

class PCMBuffer;

/// Levels that cross from one audio thread to the main thread: the root mean square of each channel
/// over the last buffer (linear, 1.0 = full-scale square wave), with no smoothing or hold between
/// buffers. One writer thread, any number of readers.
///
/// Room for `capacity` levels is taken at construction, so the writer never allocates; levels beyond it
/// are not kept. The writer never waits: an update that finds a reader copying is dropped, and the next
/// one publishes.
class MeterBuffer {
public:
    static constexpr std::size_t defaultCapacity = 64;

    explicit MeterBuffer(std::size_t capacity = defaultCapacity);

    /// Computes one level per channel of `buffer` and publishes them; a buffer without channels or
    /// frames changes nothing.
    /// Thread: the writer's audio thread (real time). Must not: allocate, log, throw, wait.
    void update(const PCMBuffer& buffer) noexcept;

    /// Publishes the given levels; an empty list empties the published levels.
    /// Thread: the writer's audio thread (real time). Must not: allocate, log, throw, wait.
    void update(std::span<const float> values) noexcept;

    /// A copy of the published levels. Thread: any but the writer's.
    std::vector<float> read() const;

    std::size_t capacity() const noexcept { return storage_.capacity(); }

private:
    HandOverBuffer<float> storage_;
    std::vector<float> scratch_;  // the writer's own, capacity() long
};

}  // namespace fw
