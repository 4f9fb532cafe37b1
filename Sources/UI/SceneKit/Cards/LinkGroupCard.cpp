// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SceneKit/Cards/LinkGroupCard.hpp"

#include <algorithm>

#include "App/PatchModel/GainTaper.hpp"
#include "App/PatchModel/LevelModel.hpp"
#include "Foundation/Localization.hpp"

namespace fw::LinkGroupCard {

// Works out what a link group's strip shows and where, with the colour table as its only stored
// data. Colour, names, levels and menu entries are derived from the group and patch data passed
// in, while lineFraction and gain convert between a gain and a position on the meter. For the
// layout, size gives the strip's extent and parts divides it, using the measured percentage text
// to decide which texts fit.
const std::array<QColor, 6>& palette() {
    static const std::array<QColor, 6> colours{QColor(0x2D, 0xE5, 0xC8), QColor(0xFF, 0xB0, 0x4C),
                                               QColor(0xFF, 0x6E, 0xA8), QColor(0x4C, 0x8C, 0xFF),
                                               QColor(0x9E, 0x7A, 0xFF), QColor(0x59, 0xC9, 0x85)};
    return colours;
}

QColor color(const std::vector<LinkGroup>& groups, const LinkGroup& group) {
    const auto found =
        std::find_if(groups.begin(), groups.end(), [&](const LinkGroup& g) { return g.id == group.id; });
    const std::size_t position = found == groups.end() ? 0 : static_cast<std::size_t>(found - groups.begin());
    return palette()[position % palette().size()];
}

// Yields one name per member UID in the same order; menu pairs names with UIDs by index and relies
// on this.
std::vector<std::string> memberNames(const LinkGroup& group, const std::vector<PatchEndpoint>& endpoints) {
    std::vector<std::string> names;
    for (const std::string& uid : group.memberUIDs) {
        const auto found = std::find_if(endpoints.begin(), endpoints.end(),
                                        [&](const PatchEndpoint& e) { return e.uid == uid; });
        names.push_back(found != endpoints.end() && found->displayName ? *found->displayName : uid);
    }
    return names;
}

std::vector<float> memberLevels(const LinkGroup& group, const LevelModel& model) {
    const auto& all = group.kind == LinkGroup::Kind::sink ? model.sinkLevels() : model.sourceLevels();
    float left = 0, right = 0;
    for (const std::string& uid : group.memberUIDs) {
        const auto found = all.find(uid);
        // Members without a level entry are skipped, so a group with no measured member yields {0,
        // 0}.
        if (found == all.end() || found->second.empty()) continue;
        const std::vector<float>& l = found->second;
        left = std::max(left, l[0]);
        // A single-channel member counts for both sides: levels {0.4} and {0.2, 0.6} together give
        // {0.4, 0.6}.
        right = std::max(right, l.size() > 1 ? l[1] : l[0]);
    }
    return {left, right};
}

std::string chevronSymbol(bool folded, bool vertical) {
    if (folded) return "chevron.right";
    return vertical ? "chevron.left" : "chevron.down";
}

std::string chevronHelp(bool folded) {
    return localized(folded ? "Gruppe aufklappen — Karten erscheinen wieder"
                            : "Gruppe einklappen — Karten falten in die Leiste");
}

double lineFraction(float gain) {
    return GainTaper::position(gain, GainTaper::isLinear());
}

double colorScale(const LinkGroup& group) {
    if (group.muted) return 0;
    return std::clamp(static_cast<double>(group.gain), 0.0, 1.0);
}

// A negative f counts as 0 before the taper, and there is no upper limit here. It asks for the
// same linear setting as lineFraction, so both directions use the same scale.
float gain(double f) {
    return GainTaper::gain(std::max(static_cast<float>(f), 0.0f), GainTaper::isLinear());
}

std::vector<MenuItem> menu(const LinkGroup& group, const std::vector<std::string>& names) {
    using Kind = MenuItem::Kind;
    std::vector<MenuItem> items;
    items.push_back({Kind::toggleMute, localized(group.muted ? "Ton an" : "Stummschalten"), {}});
    items.push_back({Kind::resetGain, localized("Lautstärke auf 100 %"), {}});
    // The UID travels with each entry, so removal does not depend on the title, which falls back
    // to the UID when names is shorter than the member list.
    for (std::size_t i = 0; i < group.memberUIDs.size(); ++i)
        items.push_back(
            {Kind::removeMember, i < names.size() ? names[i] : group.memberUIDs[i], group.memberUIDs[i]});
    items.push_back({Kind::separator, {}, {}});
    items.push_back({Kind::dissolve, localized("Gruppe auflösen"), {}});
    return items;
}

// The fixed 81 is the sum that parts lays out: 44 for the header or column, 1 for the divider and
// 36 for the meter.
GraphSize size(bool vertical, double length, GraphCardDensity density) {
    if (vertical) return {81, density == GraphCardDensity::minimal ? 104.0 : 220.0};
    return {length, 81};
}

namespace {
constexpr double headerHeight = 44;
constexpr double column = 44;
constexpr double gearFrame = 30;
}  // namespace

Parts parts(GraphSize size, bool vertical, bool hasGear, GraphSize percent) {
    Parts p;
    const double w = size.width, h = size.height;
    if (!vertical) {
        const double mid = headerHeight / 2;
        p.chevron = {12, mid - 8, 16, 16};
        p.symbol = {p.chevron.maxX() + 10, mid - 6.5, 13, 13};
        // Tracks the right edge still free, moving inwards as items are placed. With w = 300, a
        // gear and a 40-wide percentage, the gear starts at 258, the mute button at 224 and the
        // percentage at 174; the name then runs from 61 to 158.
        double right = w - 12;
        if (hasGear) {
            p.gear = {right - gearFrame, mid - gearFrame / 2, gearFrame, gearFrame};
            right = p.gear.minX() - 10;
        }
        p.mute = {right - 24, mid - 12, 24, 24};
        p.percent = {p.mute.minX() - 10 - percent.width, mid - percent.height / 2, percent.width, percent.height};
        const double nameLeft = p.symbol.maxX() + 10;
        p.showsPercent = p.percent.minX() >= nameLeft;
        const double nameEnd = (p.showsPercent ? p.percent.minX() : p.mute.minX()) - 10 - 6;
        p.name = {nameLeft, 0, std::max(0.0, nameEnd - nameLeft), headerHeight};
        p.showsName = p.name.width > 0;
        p.divider = {0, headerHeight, w, 1};
        p.meter = {0, headerHeight + 1, w, std::max(0.0, h - headerHeight - 1)};
        return p;
    }
    p.chevron = {(column - 16) / 2, 10, 16, 16};
    double bottom = h - 10;
    // Upright, the items stack upwards from the bottom. At h = 104 with a gear, the mute button
    // starts at 32 and a 12-high percentage would start at 12, over the chevron, so it is hidden.
    if (hasGear) {
        p.gear = {(column - gearFrame) / 2, bottom - gearFrame, gearFrame, gearFrame};
        bottom = p.gear.minY() - 8;
    }
    p.mute = {(column - 24) / 2, bottom - 24, 24, 24};
    p.percent = {0, p.mute.minY() - 8 - percent.height, column, percent.height};
    p.showsPercent = p.percent.minY() >= p.chevron.maxY() + 4 && percent.width <= column;
    const double nameTop = p.chevron.maxY() + 8;
    const double nameEnd = (p.showsPercent ? p.percent.minY() : p.mute.minY()) - 4;
    p.name = {(column - 16) / 2, nameTop, 16, std::clamp(nameEnd - nameTop, 0.0, 96.0)};
    // Fewer than 24 points would leave no useful room for the turned name. At h = 104 without a
    // gear and with a 12-high percentage, only 12 points remain, so the percentage stays and the
    // name goes.
    p.showsName = p.name.height >= 24;
    p.divider = {column, 0, 1, h};
    p.meter = {column + 1, 0, 36, h};
    return p;
}

}  // namespace fw::LinkGroupCard
