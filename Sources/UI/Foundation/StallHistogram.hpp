// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "Foundation/Time.hpp"

namespace fw {

/// How long the turns of an event loop took: the longest, how many, and how many fell into each
/// power-of-two band of milliseconds (below 0.5, 0.5–1, 1–2, … 64–128, 128 and more). Also the longest
/// time one turn spent off the processor: a turn that waits (a round trip, a lock, a disk) shows there,
/// one that computes does not.
/// Thread: one at a time.
class StallHistogram {
public:
    static constexpr std::size_t bandCount = 10;

    /// One turn of `turn`, of which `offProcessor` passed without the thread running.
    void add(Duration turn, Duration offProcessor = Duration::zero());
    void reset() { *this = StallHistogram(); }

    Duration longest() const noexcept { return longest_; }
    Duration longestOffProcessor() const noexcept { return longestOffProcessor_; }
    std::uint64_t count() const noexcept { return count_; }
    /// Turns that took `floorMs` or longer; `floorMs` is one of the bands' lower bounds.
    std::uint64_t countAtLeast(double floorMs) const noexcept;
    const std::array<std::uint64_t, bandCount>& bands() const noexcept { return bands_; }
    /// The band a turn of this length falls into.
    static std::size_t band(Duration turn) noexcept;
    /// The band's lower bound in milliseconds.
    static double bandFloorMs(std::size_t band) noexcept;

    /// {"turns": n, "longestMs": x, "atLeast4Ms": n, "longestOffProcessorMs": x,
    ///  "bandsMs": {"<0.5": n, "0.5": n, …, "128": n}}
    std::string json() const;

private:
    Duration longest_{};
    Duration longestOffProcessor_{};
    std::uint64_t count_ = 0;
    std::array<std::uint64_t, bandCount> bands_{};
};

}  // namespace fw
