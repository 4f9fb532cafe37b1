// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <atomic>
#include <cstddef>

namespace fw {

/// The parameter values of a platform effect as its signal processing reads them: one value per
/// parameter, in the order of the unit's parameter table, each within its range.
class EffectParameters {
public:
    EffectParameters(const std::atomic<float>* values, std::size_t count) noexcept : values_(values), count_(count) {}
    /// Thread: any. Must not: allocate, log, throw, wait.
    float operator[](std::size_t index) const noexcept {
        return index < count_ ? values_[index].load(std::memory_order_relaxed) : 0.0f;
    }

private:
    const std::atomic<float>* values_;
    std::size_t count_;
};

}  // namespace fw
