// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <span>
#include <vector>

#include "Foundation/UnfairLock.hpp"

namespace fw {

class PCMBuffer;

/// Levels that cross from one audio thread to the main thread: the root mean square of each channel
/// over the last buffer (linear, 1.0 = full-scale square wave), with no smoothing or hold between
/// buffers. One writer thread, any number of readers.
class MeterBuffer {
public:
    MeterBuffer();

    /// Computes one level per channel of `buffer` and publishes them; a buffer without channels or
    /// frames changes nothing.
    /// Thread: the writer's audio thread (real time). Must not: wait beyond lock_, held for the copy.
    /// Allocates only when the channel count changes.
    void update(const PCMBuffer& buffer);

    /// Publishes the given levels; an empty list empties the published levels.
    /// Thread: the writer's audio thread (real time). Allocates only when the count changes.
    void update(std::span<const float> values);

    /// A copy of the published levels. Thread: any.
    std::vector<float> read() const;

private:
    void publish(std::span<const float> values) noexcept;

    mutable UnfairLock lock_;
    std::vector<float> storage_;  // guarded by lock_
    std::vector<float> scratch_;  // the writer's own
};

}  // namespace fw
