// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Foundation/StallHistogram.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace fw {

// Counts event-loop turns in ten bands that double in width and keeps two maxima beside them. Both
// the sorting in add() and the sums and labels of the report take their limits from bandFloorMs(),
// so a change there moves all of them together.
void StallHistogram::add(Duration turn, Duration offProcessor) {
    turn = std::max(turn, Duration::zero());
    longest_ = std::max(longest_, turn);
    // The clamp needs `turn` to be zero or more, which the line above it ensures. The two maxima
    // may stem from different turns.
    longestOffProcessor_ = std::max(longestOffProcessor_, std::clamp(offProcessor, Duration::zero(), turn));
    ++count_;
    ++bands_[band(turn)];
}

std::uint64_t StallHistogram::countAtLeast(double floorMs) const noexcept {
    std::uint64_t total = 0;
    // A band counts whole or not at all: a floor of 3 starts at the 4 ms band.
    for (std::size_t i = 0; i < bandCount; ++i)
        if (bandFloorMs(i) >= floorMs) total += bands_[i];
    return total;
}

std::size_t StallHistogram::band(Duration turn) noexcept {
    std::size_t index = 0;
    // Lower bounds are inclusive: exactly 4 ms lands in band 4. The index stops at 9, which takes
    // everything from 128 ms up.
    while (index + 1 < bandCount && std::chrono::duration<double, std::milli>(turn).count() >= bandFloorMs(index + 1))
        ++index;
    return index;
}

double StallHistogram::bandFloorMs(std::size_t band) noexcept {
    // Band 1 gives 0.5, band 4 gives 4, band 9 gives 128; band 0 would come out as 0.25, hence its
    // own case.
    return band == 0 ? 0.0 : std::ldexp(0.5, static_cast<int>(band) - 1);
}

std::string StallHistogram::json() const {
    std::string bands;
    for (std::size_t i = 0; i < bandCount; ++i)
        bands += fmt::format("{}\"{}\": {}", i ? ", " : "", i ? fmt::format("{:g}", bandFloorMs(i)) : "<0.5", bands_[i]);
    const auto ms = [](Duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    return fmt::format("{{\"turns\": {}, \"longestMs\": {:.3f}, \"atLeast4Ms\": {}, \"longestOffProcessorMs\": {:.3f}, "
                       "\"bandsMs\": {{{}}}}}",
                       count_, ms(longest_), countAtLeast(4.0), ms(longestOffProcessor_), bands);
}

}  // namespace fw
