// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

/// The ranges the editing operations keep a patch's values in. Each operation applies one bound first,
/// and that choice decides what a value that is not a number becomes.
namespace fw::EditRanges {

/// Source, source-channel, pair, route, chain and link-group gains: 0…2.
inline constexpr float maxGain = 2.0f;
/// Sink mix gains, hardware input, output and headphone volumes, levelling targets: 0…1.
inline constexpr float maxLevel = 1.0f;

/// Stereo pairs of a sink, 1…8: the lanes of the patch's own device. Pair and lane numbers are 0…7.
inline constexpr int maxPairs = 8;

/// Whether `number` can name a pair or a lane of some sink.
constexpr bool isPair(int number) { return number >= 0 && number < maxPairs; }
/// The highest column a card is placed in: far beyond any grid a person lays out, low enough that the
/// grid's arithmetic on columns stays exact.
inline constexpr int maxColumn = 999;

/// Below 0 gives 0 first, so NaN gives 0; then at most `max`.
constexpr float floorFirst(float value, float max) {
    if (!(value > 0)) return 0.0f;
    return value < max ? value : max;
}

/// At most `max` first, so NaN gives `max`; then below 0 gives 0.
constexpr float ceilingFirst(float value, float max) {
    if (!(value < max)) return max;
    return value > 0 ? value : 0.0f;
}

/// The top of a fader's scale: 1 below 1.5, else 2 (NaN gives 2).
constexpr float faderScale(float requested) {
    return requested < 1.5f ? 1.0f : 2.0f;
}

}  // namespace fw::EditRanges
