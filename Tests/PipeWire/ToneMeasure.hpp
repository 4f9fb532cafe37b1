// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>
#include <vector>

namespace fw::test {

/// What the tests accept of a live graph on a busy machine, where a cycle is dropped now and then: a level
/// within 12 % of what the gains give (the gains they tell apart differ by a factor of two at least), and
/// a tone carrying 90 % of the power (a wrong channel, a wrong tone or silence carry next to none).
inline float levelTolerance(float expected) { return 0.12f * expected; }
inline constexpr double kCleanTone = 0.9;

/// Root mean square of `samples`, the median of that of short windows: a live graph's rare dropped
/// cycle does not change it.
inline float rms(std::span<const float> samples) {
    constexpr std::size_t kWindow = 1200;
    std::vector<double> levels;
    for (std::size_t start = 0; start < samples.size(); start += kWindow) {
        const std::size_t n = std::min(kWindow, samples.size() - start);
        double sum = 0;
        for (std::size_t i = 0; i < n; ++i) sum += static_cast<double>(samples[start + i]) * samples[start + i];
        levels.push_back(std::sqrt(sum / static_cast<double>(n)));
    }
    if (levels.empty()) return 0.0f;
    std::nth_element(levels.begin(), levels.begin() + static_cast<std::ptrdiff_t>(levels.size() / 2), levels.end());
    return static_cast<float>(levels[levels.size() / 2]);
}

/// The share of the power of `samples` (at 48 kHz) that a sine of `frequency` carries: 1 for a clean
/// tone, near 0 for silence, noise or another tone. Taken over short windows, of which the median counts:
/// a live graph's rare dropped cycle does not fail a test, while a wrong channel or a wrong tone does.
inline double toneShare(std::span<const float> samples, double frequency) {
    constexpr std::size_t kWindow = 1200;  // a whole number of periods of the test tones
    const double w = 2 * std::numbers::pi * frequency / 48000.0;
    std::vector<double> shares;
    for (std::size_t start = 0; start + kWindow <= samples.size(); start += kWindow) {
        double re = 0, im = 0, power = 0;
        for (std::size_t i = 0; i < kWindow; ++i) {
            const double x = samples[start + i];
            re += x * std::cos(w * static_cast<double>(i));
            im += x * std::sin(w * static_cast<double>(i));
            power += x * x;
        }
        shares.push_back(power > 0 ? (2.0 * (re * re + im * im) / kWindow) / power : 0.0);
    }
    if (shares.empty()) return 0.0;
    std::nth_element(shares.begin(), shares.begin() + static_cast<std::ptrdiff_t>(shares.size() / 2), shares.end());
    return shares[shares.size() / 2];
}

/// What breaks a steady tone: clicks (a step from one sample to the next well above the steepest the
/// tone itself takes) and gaps (runs of silence a listener hears as a drop-out).
struct Breaks {
    int clicks = 0;
    int gaps = 0;
    /// The frame each break a listener hears begins at: gaps and clicks less than 20 ms apart are one —
    /// a cycle played twice or skipped is a click, a cycle of silence a gap and two clicks.
    std::vector<std::size_t> heard;

    /// Frame of the first break, or −1.
    std::ptrdiff_t first() const { return heard.empty() ? -1 : static_cast<std::ptrdiff_t>(heard.front()); }
};

/// The breaks in `samples` (at 48 kHz) of a sine of `frequency` and peak `amplitude`. A gap is a run of
/// at least 48 samples (1 ms) near silence; a click is counted once however many steps it spans.
inline Breaks breaks(std::span<const float> samples, double frequency, float amplitude) {
    const double steepest = amplitude * 2 * std::numbers::pi * frequency / 48000.0;
    const double clickStep = 3 * steepest;
    const float quiet = 0.02f * amplitude;
    constexpr std::size_t kGapRun = 48;
    Breaks found;
    constexpr std::size_t kOneBreak = 960;
    std::size_t lastEvent = 0;
    auto note = [&](int& count, std::size_t at) {
        ++count;
        if (found.heard.empty() || at > lastEvent + kOneBreak) found.heard.push_back(at);
        lastEvent = std::max(lastEvent, at);
    };
    std::size_t quietRun = 0;
    std::size_t lastClick = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        quietRun = std::fabs(samples[i]) < quiet ? quietRun + 1 : 0;
        if (quietRun == kGapRun) note(found.gaps, i + 1 - kGapRun);
        if (i > 0 && std::fabs(samples[i] - samples[i - 1]) > clickStep) {
            if (lastClick == 0 || i - lastClick > kGapRun) note(found.clicks, i);
            lastClick = i;
        }
    }
    return found;
}

/// Runs of exact zeros in a steady tone: what a node that hands on only part of each cycle leaves in it.
/// A sine never has two zero samples in a row; a run counts from `shortest` samples on.
struct ZeroRuns {
    int runs = 0;
    std::size_t zeros = 0;
};

inline ZeroRuns zeroRuns(std::span<const float> samples, std::size_t shortest = 16) {
    ZeroRuns found;
    std::size_t run = 0;
    for (std::size_t i = 0; i <= samples.size(); ++i) {
        if (i < samples.size() && samples[i] == 0.0f) {
            ++run;
            continue;
        }
        if (run >= shortest) {
            ++found.runs;
            found.zeros += run;
        }
        run = 0;
    }
    return found;
}

/// The longest run of samples near silence in a steady tone of peak `amplitude`, in frames.
inline std::size_t longestGap(std::span<const float> samples, float amplitude) {
    const float quiet = 0.02f * amplitude;
    std::size_t longest = 0, run = 0;
    for (float x : samples) {
        run = std::fabs(x) < quiet ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

}  // namespace fw::test
