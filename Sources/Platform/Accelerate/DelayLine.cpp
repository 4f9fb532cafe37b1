// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "Accelerate/DelayLine.hpp"

#include <algorithm>
#include <bit>

namespace fw {

void DelayLine::prepare(std::size_t maximumDelay) {
    // A power of two lets the read position wrap with a mask; one more slot than the longest delay.
    const std::size_t size = std::bit_ceil(maximumDelay + 1);
    buffer_.assign(size, 0.0f);
    mask_ = size - 1;
    write_ = 0;
}

void DelayLine::reset() noexcept {
    std::fill(buffer_.begin(), buffer_.end(), 0.0f);
    write_ = 0;
}

}  // namespace fw
