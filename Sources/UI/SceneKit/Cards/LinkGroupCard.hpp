// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QColor>
#include <array>
#include <string>
#include <vector>

#include "App/PatchModel/LinkGroup.hpp"
#include "App/PatchModel/PatchEndpoint.hpp"
#include "UI/SceneKit/Cards/GraphCardMetrics.hpp"
#include "UI/SceneKit/GraphGeometry.hpp"

namespace fw {

class LevelModel;

/// A link group of a patch as the strip beside its member cards: its colour, what it names and
/// measures, its menu and where its parts go. Plain functions of the group and the patch.
namespace LinkGroupCard {

/// #2DE5C8, #FFB04C, #FF6EA8, #4C8CFF, #9E7AFF, #59C985.
const std::array<QColor, 6>& palette();
/// The colour by the group's place among the patch's groups (the first colour when it is not among
/// them): removing an earlier group recolours the later ones, a seventh repeats the first.
QColor color(const std::vector<LinkGroup>& groups, const LinkGroup& group);

/// The members' names: the endpoint's display name, else its uid.
std::vector<std::string> memberNames(const LinkGroup& group, const std::vector<PatchEndpoint>& endpoints);
/// The loudest left and right levels among the members.
std::vector<float> memberLevels(const LinkGroup& group, const LevelModel& model);

/// "chevron.right" folded, else "chevron.left" upright or "chevron.down" lying.
std::string chevronSymbol(bool folded, bool vertical);
std::string chevronHelp(bool folded);

/// The meter's line for the group's gain (through the taper) and its colour scale (the raw gain up to
/// 1; none while muted).
double lineFraction(float gain);
double colorScale(const LinkGroup& group);
/// A drag to fraction `f` of the meter as the group's gain, through the taper.
float gain(double f);

/// The context menu, top to bottom.
struct MenuItem {
    enum class Kind { toggleMute, resetGain, removeMember, separator, dissolve };
    Kind kind;
    std::string title;
    /// The member a "Mitglied entfernen" entry removes.
    std::string uid;
};
/// The mute entry, the gain reset, one "Mitglied entfernen" entry per member (none without members),
/// a separator, "Gruppe auflösen".
std::vector<MenuItem> menu(const LinkGroup& group, const std::vector<std::string>& names);

/// The strip's size: 81 × 220 (104 minimal) upright, `length` × 81 lying.
GraphSize size(bool vertical, double length, GraphCardDensity density);

/// Where the strip's parts stand, in its own coordinates.
struct Parts {
    GraphRect chevron, symbol, name, percent, mute, gear, divider, meter;
    bool showsName = true;
    bool showsPercent = true;
};
/// The parts of a strip of `size` whose gain text measures `percent`: lying, the header's items from
/// both ends and the name between them; upright, the column's top items from the top and its bottom
/// items from the bottom. Where the strip is too short for all, the name gives way first, then the
/// percentage: no text stands outside the strip or over another part.
Parts parts(GraphSize size, bool vertical, bool hasGear, GraphSize percent);

}  // namespace LinkGroupCard
}  // namespace fw
