// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "App/PatchModel/PatchConfig.hpp"
#include "App/PatchModel/ScenarioHardware.hpp"
#include "Foundation/LenientDecoding.hpp"

/// What a stored patch holds beyond what its controls allow, brought into range before the patch plays
/// it or a view draws it: a file or an archive may have been damaged, or written by someone else.
/// Gains and levels go into the range of the control that sets each (EditRanges), a value that is not a
/// number to 0, so that a damaged value is quiet rather than loud; a fader scale outside 1…2 to 1 or 2.
/// Pair counts go into 1…8; pair and lane numbers that name no pair are dropped with what they name (a
/// route from or to no pair, a lane, a muted pair), a negative route pair counts as pair 0 as it always
/// played; card columns beyond EditRanges::maxColumn are dropped, the card taking its place in its list.
/// Every value in range stays as read. A source, output, chain, filter, route or link group listed under
/// the id (for sources and outputs the uid) of an earlier one of its kind is left out, the first kept:
/// each listed again would play again, or keep the patch waiting for a unit that never loads.
/// Thread: any.
namespace fw::StoredRanges {

struct Mended {
    /// Gains, fader scales and levels brought into range.
    std::size_t levels = 0;
    /// Pair counts and pair, lane and column numbers brought into range or dropped.
    std::size_t places = 0;
    /// Entries left out for an id an earlier entry of their kind holds.
    std::size_t repeated = 0;
    /// The first of them as the user reads it ("Zwei Quellen von „P“ haben dieselbe Kennung (mic).").
    std::string firstRepeated;
    /// Values of the file that did not read, left out or defaulted with what they belong to; counted by
    /// the file's reader (LenientDecoding), not by limit().
    std::size_t unread = 0;
    /// Values that did not read and were read on their quiet side (a mute as muted, a gain as 0), and the
    /// first of them as the user finds them ("„P“ › „Mikro“: stumm"), to be set back.
    std::size_t silenced = 0;
    std::vector<std::string> silencedNames;
    /// The first few mended values, where and what ("„P“ › mic: gainL 1000 → 2"), for the log.
    std::vector<std::string> examples;

    bool any() const noexcept {
        return levels > 0 || places > 0 || repeated > 0 || unread > 0 || silenced > 0;
    }
    Mended& operator+=(const Mended& other);
};

/// Brings every value of the patch into range and leaves out what it lists twice; what it changed.
Mended limit(PatchConfig& config);
/// Leaves out every patch of `configs` whose id an earlier one holds (a scenario's configurations, one per
/// patch), noted like an entry of a patch.
void keepFirstPatches(std::vector<PatchConfig>& configs, Mended& mended);
/// Takes into `mended` what a lenient read of a file could not read.
void noteUnread(Mended& mended, const LenientDecoding& reading);
/// The device volumes a scenario keeps, into 0…1.
Mended limit(ScenarioHardware& hardware);
/// One gain of 0…2 (a patch's output gain, a route's gain) kept elsewhere, noted under `where`.
void limitGain(Mended& mended, float& gain, std::string_view where);
/// The patch with every value in range.
PatchConfig limited(PatchConfig config);

/// What the user is told, in whole sentences; empty when nothing was mended.
std::string toldText(const Mended& mended);
/// The log's line: how many of each and the first examples.
std::string logText(const Mended& mended);

}  // namespace fw::StoredRanges
