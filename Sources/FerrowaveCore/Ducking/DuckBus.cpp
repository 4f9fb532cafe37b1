// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/Ducking/DuckBus.hpp"

#include <bit>

namespace fw {
namespace {
constexpr std::uint32_t kUnity = std::bit_cast<std::uint32_t>(1.0f);
}  // namespace

DuckBus& DuckBus::shared() {
    // Leaked on purpose: audio threads may still read it while static destructors run at exit.
    static DuckBus* bus = new DuckBus();
    return *bus;
}

DuckBus::DuckBus() noexcept {
    for (auto& slot : slots_) slot.store(kUnity, std::memory_order_relaxed);
}

void DuckBus::set(int slot, float gain) noexcept {
    if (slot < 0 || slot >= capacity) return;
    slots_[static_cast<std::size_t>(slot)].store(std::bit_cast<std::uint32_t>(gain),
                                                 std::memory_order_relaxed);
}

float DuckBus::gain(int slot) const noexcept {
    if (slot < 0 || slot >= capacity) return 1.0f;
    return std::bit_cast<float>(slots_[static_cast<std::size_t>(slot)].load(std::memory_order_relaxed));
}

float DuckBus::minGain(std::uint64_t mask) const noexcept {
    float result = 1.0f;
    // Visit only the set bits, lowest first; every bit of a 64-bit mask names a slot of the bus.
    while (mask != 0) {
        const int slot = std::countr_zero(mask);
        const float value = gain(slot);
        if (value < result) result = value;  // false for NaN: such a slot does not duck
        mask &= mask - 1;
    }
    return result;
}

}  // namespace fw
