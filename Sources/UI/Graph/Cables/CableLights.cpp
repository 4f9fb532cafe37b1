// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Graph/Cables/CableLights.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "Foundation/WholeNumber.hpp"

namespace fw::CableLights {

// Turns signal levels and the clock into what the level LEDs show: a brightness per cable, a
// shared step number, the LED positions along a line and the core of a crossing cable. The
// functions keep no state, so the same step and points give the same chain again.
double brightness(const CableLightItem& item, float level) {
    if (!item.active || item.hot || item.dimmed) return 0;
    // Written as a negated comparison so that NaN is turned away too, along with the zero and
    // negative levels log10 can't take.
    if (!(level > 1e-7f)) return 0;
    // A level of 0.1 is −20 dB and gives 40 / 60, about 0.67; 0.001 is −60 dB and gives 0. Levels
    // above 1 stay at 1.
    const float b = std::min((20.0f * std::log10(level) + 60.0f) / 60.0f, 1.0f);
    return b < 0 ? 0 : b;
}

bool paused(bool windowVisible, bool hasSound, std::span<const CableLightItem> items) {
    const bool anyActive = std::any_of(items.begin(), items.end(), [](const CableLightItem& i) { return i.active; });
    return paused(windowVisible, hasSound, anyActive);
}

bool paused(bool windowVisible, bool hasSound, bool anyActive) { return !(windowVisible && hasSound && anyActive); }

std::int64_t step(double secondsSince2001) { return wholeNumber(secondsSince2001 / frameInterval); }

std::vector<Led> chain(std::span<const GraphPoint> points, std::int64_t step) {
    std::vector<Led> leds;
    if (points.size() < 2) return leds;
    std::vector<double> lengths{0};
    lengths.reserve(points.size());
    for (std::size_t i = 1; i < points.size(); ++i) lengths.push_back(lengths.back() + distance(points[i - 1], points[i]));
    const double total = lengths.back();
    if (total <= slot) return leds;
    const auto slots = static_cast<std::int64_t>(total / slot);
    // The head visits slots + 1 places, both ends included. A line of 100 has 7 slots, so step 17
    // puts it at 1; the second modulo brings step −1 to 7 instead of a negative place.
    const std::int64_t head = ((step % (slots + 1)) + slots + 1) % (slots + 1);
    static constexpr std::array<double, 4> intensities{0.9, 0.5, 0.26, 0.1};
    // Followers that would lie before the start are left out: a head at 1 has one follower, at 0.
    for (std::int64_t j = 0; j < 4 && head - j >= 0; ++j) {
        const double s = static_cast<double>(head - j) * slot;
        leds.push_back({CableGeometry::pointOnPolyline(points, lengths, s), intensities[static_cast<std::size_t>(j)]});
    }
    return leds;
}

std::optional<CableStroke::Core> bridgeCore(double lowerBrightness, const CableLightItem& upper,
                                            double upperBrightness) {
    if (!isLit(lowerBrightness) || upper.dimmed) return std::nullopt;
    if (upper.hot) return CableStroke::Core{CableColor::alert, 1};
    // An active upper cable that is itself dark still gets a core, at 0.7.
    if (upper.active) return CableStroke::Core{CableColor::accent, isLit(upperBrightness) ? coreOpacity(upperBrightness) : 0.7};
    return CableStroke::Core{CableColor::offCore, 1};
}

}  // namespace fw::CableLights
