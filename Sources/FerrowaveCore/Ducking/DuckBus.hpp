// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace fw {

/// The process-wide ducking gains: 64 slots, one per active ducking rule, written by the rule's
/// sidechain on its microphone's I/O thread and read by every patch's audio threads. A gain of 1.0
/// means no ducking. Bit n of a mask names slot n.
///
/// Each slot is one 32-bit atomic word holding a float's bit pattern, stored and loaded relaxed: each
/// value stands alone, so readers never block and never see a torn value, and nothing orders slots.
class DuckBus {
public:
    static constexpr int capacity = 64;

    /// The one bus of the process, made on first use and never released. Thread: any; the first call
    /// must not be on an audio thread (it constructs the bus).
    static DuckBus& shared();

    /// Every slot at 1.0. Tests may make their own bus.
    DuckBus() noexcept;
    DuckBus(const DuckBus&) = delete;
    DuckBus& operator=(const DuckBus&) = delete;

    /// Stores `gain` into `slot`; a slot outside 0…63 is ignored.
    /// Thread: the slot's sidechain I/O thread (real time), or main once no sidechain serves the slot.
    /// Must not: allocate, log, throw, wait.
    void set(int slot, float gain) noexcept;

    /// The slot's gain; 1.0 for a slot outside 0…63.
    /// Thread: any (real time safe).
    float gain(int slot) const noexcept;

    /// The lowest gain among the slots whose bits are set, never above 1.0: slots beyond the bus and
    /// values above 1.0 or not a number have no effect, and mask 0 gives 1.0 without reading a slot.
    /// Thread: any audio thread (real time). Must not: allocate, log, throw, wait.
    float minGain(std::uint64_t mask) const noexcept;

private:
    std::array<std::atomic<std::uint32_t>, capacity> slots_;
};

}  // namespace fw
