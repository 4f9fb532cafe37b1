// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "App/PatchModel/ElementRef.hpp"
#include "App/PatchModel/LinkGroup.hpp"
#include "App/PatchModel/RouteConfig.hpp"

namespace fw {

class GraphStore;
struct PatchSnapshot;
struct ViewChange;

/// The inspector's rules without a screen: how it names what it shows, its header's texts and symbols,
/// the rename in its header, the height of its body, and the arithmetic of its dials. Every function
/// reads the patch as a snapshot shows it and changes nothing, except commitRename().
/// Thread: main queue.
namespace SidePanelRules {

// --- Names --------------------------------------------------------------------------------------------

/// Where a route comes from: its chain's name ("Filter" when the chain is gone), else its source's
/// stored name, its input device's name or its uid, else the store's name of its lane, else "Route".
std::string routeSourceName(const RouteConfig& route, const PatchSnapshot& patch);
/// An output: its device's name, else the sink's stored name, else "Output".
std::string outputName(const std::string& sinkUID, const PatchSnapshot& patch);
/// Where a route goes: the lane's name when it ends at the patch's own device, else outputName().
std::string routeTargetName(const RouteConfig& route, const PatchSnapshot& patch);

// --- Header -------------------------------------------------------------------------------------------

/// The header's title; falls back to "Quelle", "Filter", "Output", "Route" or "Gruppe" when the
/// element is gone.
std::string title(const ElementRef& selection, const PatchSnapshot& patch);
/// The header's upper-case line under the title ("ROUTE · L+R · 100 %", "GRUPPE · 3 QUELLEN", …).
std::string subtitle(const ElementRef& selection, const PatchSnapshot& patch);
/// A route's gain as its subtitle and rows show it: the fader position × 100, a space, "%".
std::string routePercentText(float gain);

/// A source's symbol: its icon key, the program symbol, or one chosen by its device's name.
std::string sourceSymbol(const PatchSnapshot& patch, const std::string& uid);
/// The symbol of the header tile of a chain, lane, route or group; none for sources and outputs, whose
/// tile is their card's icon.
std::optional<std::string> tileSymbol(ElementRef::Kind kind);

/// Chains, lanes and link groups are renamed in the header; sources, outputs and routes are not.
bool isRenamable(ElementRef::Kind kind);
/// The header's rename: the draft trimmed; nothing when it is blank or reads as the title does now;
/// else the chain, the lane of the own device or the group renamed. True when the store was asked.
bool commitRename(const ElementRef& selection, const PatchSnapshot& patch, GraphStore& store, const std::string& draft);

/// Whether the panel must redraw for a change: the change names the selection or what the selection's
/// texts show of others (a route's ends, a group's members and candidates, a lane's routes).
bool redraws(const ElementRef& selection, const ViewChange& change, const PatchSnapshot& patch);

// --- Layout -------------------------------------------------------------------------------------------

inline constexpr double headerHeight = 88;
inline constexpr double minimumBodyHeight = 120;
/// The scrolling body's height: the content's, at most what `maxHeight` leaves below the header, and
/// never below 120.
double bodyHeight(double contentHeight, double maxHeight);
/// The most height the pane lets the panel take in a graph area `areaHeight` high.
double maxPanelHeight(double areaHeight);

// --- Coming and going ---------------------------------------------------------------------------------

/// The panel comes in from the trailing edge of the graph area, fading in as it moves, and leaves the
/// same way: in this many seconds, on the ease-in-out curve.
inline constexpr double transitionSeconds = 0.18;
/// The ease-in-out curve, the cubic Bézier through (0.42, 0) and (0.58, 1): 0 at 0, 1 at 1, slow at both
/// ends; outside 0…1 it holds its end.
double easeInOut(double t);
struct TransitionFrame {
    /// How far the panel's picture stands right of its place, in points.
    double offset = 0;
    double opacity = 1;
    friend bool operator==(const TransitionFrame&, const TransitionFrame&) = default;
};
/// The panel's picture at `progress` of its coming in (0: `travel` points right and unseen, 1: in its
/// place); going out runs the same frames backwards.
TransitionFrame transitionFrame(double progress, double travel);

// --- Dial ---------------------------------------------------------------------------------------------

struct DialRange {
    double lower = 0;
    double upper = 2;
    double width() const { return upper - lower; }
};
/// Where the value stands on the scale, 0…1; a range without width pins it to an end.
double dialFraction(double value, DialRange range);
/// The value a drag sets: from the value the drag began at, the whole range per 140 points up (a third
/// of that and a little more per point to the right), within the range.
double dialDragValue(double start, double dx, double dy, DialRange range);
/// The value after one scroll of `delta`: 0.6 % of the range per unit, within the range.
double dialScrollValue(double value, double delta, DialRange range);

// --- Link groups --------------------------------------------------------------------------------------

/// A member's name: the stored name of the endpoint on the group's side, else its device's name, else
/// the uid. A group that is gone counts as a sink group.
std::string memberName(const PatchSnapshot& patch, const std::optional<LinkGroup>& group, const std::string& uid);
/// The endpoints of the group's side, in the store's order, that belong to no group.
std::vector<std::string> candidates(const PatchSnapshot& patch, const std::optional<LinkGroup>& group);

}  // namespace SidePanelRules
}  // namespace fw
