// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <atomic>
#include <cstdint>

namespace fw {

/// The memory a plug-in hosted out of process shares with the program: one block of audio each way per
/// render cycle, in two slots so that the host works on cycle n while the program fills cycle n + 1,
/// the control values by port index, a mailbox for the plug-in's own state and the state it last saved.
/// The program never waits for the host: it hands over cycle n and takes the answer to cycle n − 1 if it
/// has come.
struct LV2HostChannel {
    static constexpr std::uint32_t maximumFrames = 4096;
    static constexpr std::uint32_t maximumChannels = 2;
    static constexpr std::uint32_t maximumPorts = 512;
    static constexpr std::uint32_t stateCapacity = 1u << 20;

    /// The last cycle handed over and the last one the host answered.
    std::atomic<std::uint32_t> requested{0};
    std::atomic<std::uint32_t> answered{0};
    /// Rung (counted up, then woken) for every block and state handed over: the futex word the host sleeps
    /// on, without a timeout, while nothing is asked of it.
    std::atomic<std::uint32_t> doorbell{0};
    /// Set by the host once its plug-in runs.
    std::atomic<std::uint32_t> hostReady{0};
    /// A new state in `stateText` when stateRequested differs from stateApplied.
    std::atomic<std::uint32_t> stateRequested{0};
    std::atomic<std::uint32_t> stateApplied{0};
    std::atomic<std::uint32_t> stateLength{0};

    /// The plug-in's own state as the host last saved it, for the program to read without asking: odd
    /// while the host writes it. `savedAfter` is the stateRequested the host had applied by then.
    std::atomic<std::uint32_t> savedVersion{0};
    std::atomic<std::uint32_t> savedAfter{0};
    std::atomic<std::uint32_t> savedLength{0};

    std::uint32_t frames[2] = {};
    std::uint32_t channels = 2;
    /// Control inputs as the program sets them; control outputs as the plug-in reports them.
    std::atomic<float> ports[maximumPorts] = {};
    float input[2][maximumChannels][maximumFrames];
    float output[2][maximumChannels][maximumFrames];
    char stateText[stateCapacity];
    char savedText[stateCapacity];
};

static_assert(std::atomic<std::uint32_t>::is_always_lock_free && std::atomic<float>::is_always_lock_free,
              "the channel's atomics work across processes only when lock-free");

}  // namespace fw
