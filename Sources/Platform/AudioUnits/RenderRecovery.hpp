// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

#include "Accelerate/VectorOps.hpp"

namespace fw {

/// What every effect's render state does when its output is not finite: the whole block is silenced and
/// counted, and the caller resets its state, so nothing is left ringing. The count is read on the main
/// queue, which tells the user; the render thread never logs.
class RenderRecovery {
public:
    /// True when a sample of the `count` channels (`frames` each; a channel may repeat) is not finite:
    /// then every channel is silenced and the block counted, and the caller resets its state.
    /// Thread: render thread (real time). Must not: allocate, log, throw, wait.
    bool silenceIfNotFinite(float* const* channels, std::uint32_t count, std::uint32_t frames) noexcept {
        bool finite = true;
        for (std::uint32_t c = 0; c < count; ++c)
            finite = finite && VectorOps::allFinite(channels[c], frames);
        if (finite) return false;
        for (std::uint32_t c = 0; c < count; ++c) std::memset(channels[c], 0, frames * sizeof(float));
        silenced_.fetch_add(1, std::memory_order_relaxed);
        return true;
    }

    /// Blocks silenced so far. Thread: any.
    std::uint64_t silencedBlocks() const noexcept { return silenced_.load(std::memory_order_relaxed); }

private:
    std::atomic<std::uint64_t> silenced_{0};
};

}  // namespace fw
