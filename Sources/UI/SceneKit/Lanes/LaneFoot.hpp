// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "UI/SceneKit/Cards/GraphCardMetrics.hpp"
#include "UI/SceneKit/GraphGeometry.hpp"

namespace fw {

class GraphStore;
struct PatchSnapshot;
class LevelModel;

/// The control card at the end of a lane of the patch's own device: the rules of what it shows and
/// what its gestures store, and where its parts go. Plain functions.
namespace LaneFoot {

/// A: minimal (one row, side meter), B: full with the meter at the bottom, C: full with the meter at the
/// trailing side.
enum class Layout { minimal, bottomMeter, trailingMeter };
Layout layout(GraphCardDensity density, bool trailingMeter);

/// The lanes the own device has (1 when the patch has no such sink).
int pairCount(const PatchSnapshot& patch);
/// The lane's levels from the own device's channels 2p and 2p+1; silence when they are not there.
std::vector<float> pairLevels(const LevelModel& model, const std::string& ownUID, int pair);
/// The volume line of gain `g`: its fader position over the sink's range.
double lineFraction(float gain, float gainScale);
/// A drag to fraction `f` of the meter as a gain: the range first, then the taper.
float gain(double f, float gainScale);
/// Only the last lane, and never lane 0, can be removed.
bool canRemove(int pair, int pairCount);

struct MenuItem {
    enum class Kind { rename, toggleMute, resetGain, separator, remove };
    Kind kind;
    std::string title;
};
std::vector<MenuItem> menu(bool muted, bool removable);

/// Where the foot's parts go in a frame of `size`. Texts and controls are centred as their rows are.
struct Input {
    GraphSize size;
    Layout layout = Layout::bottomMeter;
    double nameHeight = 18;
    double destinationHeight = 12;
    GraphSize percent;
    GraphSize decibels;
    bool hasSettings = false;
};
struct Parts {
    /// The name's row (its text or the rename field).
    GraphRect name;
    GraphRect destination;
    /// The percent (right-aligned over the decibels in the full layouts).
    GraphRect percent;
    GraphRect decibels;
    GraphRect power;
    std::optional<GraphRect> settings;
    GraphRect meter;
    /// Minimal only.
    std::optional<GraphRect> divider;
    GraphRect close;
};
Parts place(const Input& input);

}  // namespace LaneFoot
}  // namespace fw
