// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SceneKit/Lanes/LaneFoot.hpp"

#include <algorithm>

#include "App/PatchModel/GainTaper.hpp"
#include "App/PatchModel/LevelModel.hpp"
#include "App/PatchRuntime/GraphStore.hpp"
#include "UI/PatchView/PatchSnapshot.hpp"
#include "Foundation/Localization.hpp"

namespace fw::LaneFoot {
namespace {

// Decides what a lane's control card shows and where its parts lie, from its arguments and the
// current taper setting. layout() picks one of three arrangements, and place() computes the
// rectangles for it. The two full arrangements share placeColumn() for header and controls and
// differ in the meter, while the minimal one lays out its own row. lineFraction() and gain() carry
// the volume between the stored gain and the meter in opposite directions.
constexpr double meterWidth = 38;
constexpr double horizontalMeterHeight = 36;
constexpr double closeSide = 26;

// The full layouts' header and controls row, as one column centred in `area` (16 clear at the top,
// 12 at the bottom); answers the bottom of the controls row.
double placeColumn(const Input& in, const GraphRect& area, double extraBelow, Parts& parts) {
    const double powerSide = 34, settingsSide = 36;
    const double readoutsWidth = std::max(in.percent.width, in.decibels.width);
    const double readoutsHeight = in.percent.height + 1 + in.decibels.height;
    // The settings button counts only when shown, so without it the row may shrink to the readouts
    // or the 34 of the power button.
    const double rowHeight = std::max({readoutsHeight, powerSide, in.hasSettings ? settingsSide : 0.0});
    const double header = in.nameHeight + 4 + in.destinationHeight;
    const double content = header + 12 + rowHeight + extraBelow;
    // The 28 is the 16 above plus the 12 below. An area 200 high with content of 100 leaves 72
    // spare, so the column starts at 36 + 16 = 52. Content that is too tall starts at 16 and runs
    // over the bottom.
    double y = area.y + std::max(0.0, (area.height - (content + 28)) / 2) + 16;
    // The close button takes up the last 34 points of the card's width, so 36 keeps the name clear
    // of it; the same inset on the left keeps the name centred.
    parts.name = {area.x + 36, y, std::max(0.0, area.width - 72), in.nameHeight};
    y += in.nameHeight + 4;
    parts.destination = {area.x + 12, y, std::max(0.0, area.width - 24), in.destinationHeight};
    y += in.destinationHeight + 12;
    // Readouts 50 wide with a settings button make 50 + 12 + 34 + 12 + 36 = 144.
    const double rowWidth = readoutsWidth + 12 + powerSide + (in.hasSettings ? 12 + settingsSide : 0);
    double x = area.x + (area.width - rowWidth) / 2;
    const double readoutsTop = y + (rowHeight - readoutsHeight) / 2;
    parts.percent = {x + readoutsWidth - in.percent.width, readoutsTop, in.percent.width, in.percent.height};
    parts.decibels = {x + readoutsWidth - in.decibels.width, readoutsTop + in.percent.height + 1,
                      in.decibels.width, in.decibels.height};
    x += readoutsWidth + 12;
    parts.power = {x, y + (rowHeight - powerSide) / 2, powerSide, powerSide};
    x += powerSide + 12;
    if (in.hasSettings)
        parts.settings = GraphRect{x, y + (rowHeight - settingsSide) / 2, settingsSide, settingsSide};
    return y + rowHeight;
}

}  // namespace

Layout layout(GraphCardDensity density, bool trailingMeter) {
    // Minimal density wins; the meter's side matters only for the full layouts.
    if (density == GraphCardDensity::minimal) return Layout::minimal;
    return trailingMeter ? Layout::trailingMeter : Layout::bottomMeter;
}

int pairCount(const PatchSnapshot& patch) {
    const PatchEndpoint* own = patch.ownSink();
    return own ? own->pairCount : 1;
}

std::vector<float> pairLevels(const LevelModel& model, const std::string& ownUID, int pair) {
    const auto found = model.sinkLevels().find(ownUID);
    // A negative pair must be caught before the cast below: -1 would become a huge index whose
    // `left + 2` wraps to 0 and passes the size check.
    if (pair < 0 || found == model.sinkLevels().end()) return {0, 0};
    const std::vector<float>& levels = found->second;
    const auto left = static_cast<std::size_t>(2 * pair);
    // Both channels must be there: pair 1 reads indices 2 and 3 and needs at least four levels.
    if (levels.size() < left + 2) return {0, 0};
    return {levels[left], levels[left + 1]};
}

double lineFraction(float gain, float gainScale) {
    // With a range of 2, a position of 1 stands at half the meter.
    return GainTaper::position(gain, GainTaper::isLinear()) / static_cast<double>(gainScale);
}

float gain(double f, float gainScale) {
    // A drag below the meter's start counts as 0; there is no upper limit here, so f = 1.2 goes
    // beyond the range.
    const float v = std::max(static_cast<float>(f) * gainScale, 0.0f);
    return GainTaper::gain(v, GainTaper::isLinear());
}

bool canRemove(int pair, int pairCount) {
    // Removing only from the end leaves the other lanes' indices and channels unchanged: of three
    // lanes, pair 2 can go but pair 1 cannot.
    return pair >= 1 && pairCount == pair + 1;
}

std::vector<MenuItem> menu(bool muted, bool removable) {
    using Kind = MenuItem::Kind;
    std::vector<MenuItem> items{{Kind::rename, localized("Umbenennen …")},
                                {Kind::toggleMute, localized(muted ? "Ton an" : "Stummschalten")},
                                {Kind::resetGain, localized("Lautstärke auf 100 %")}};
    if (removable) {
        items.push_back({Kind::separator, {}});
        items.push_back({Kind::remove, localized("Dado entfernen")});
    }
    return items;
}

Parts place(const Input& in) {
    Parts parts;
    const double w = in.size.width, h = in.size.height;
    parts.close = {w - 8 - closeSide, 8, closeSide, closeSide};
    switch (in.layout) {
        case Layout::minimal: {
            // In a card 200 wide the meter spans 152 to 190, the divider 151 to 152, and the name
            // and controls share the 151 to its left. Destination and decibels keep their empty
            // rectangles in this layout.
            parts.meter = {w - 10 - meterWidth, 10, meterWidth, std::max(0.0, h - 20)};
            const double infoWidth = std::max(0.0, w - 10 - meterWidth - 1);
            parts.divider = GraphRect{infoWidth, 0, 1, h};
            const double powerSide = 26;
            const double rowHeight = std::max(in.percent.height, powerSide);
            const double column = in.nameHeight + 8 + rowHeight;
            double y = std::max(12.0, (h - column) / 2);
            parts.name = {30, y, std::max(0.0, infoWidth - 60), in.nameHeight};
            y += in.nameHeight + 8;
            const double x = (infoWidth - (in.percent.width + 10 + powerSide)) / 2;
            parts.percent = {x, y + (rowHeight - in.percent.height) / 2, in.percent.width, in.percent.height};
            parts.power = {x + in.percent.width + 10, y + (rowHeight - powerSide) / 2, powerSide, powerSide};
            break;
        }
        case Layout::bottomMeter: {
            // The meter and its gap are passed as extra height, so column and meter are centred as
            // one block.
            const double rowBottom = placeColumn(in, {0, 0, w, h}, 12 + horizontalMeterHeight, parts);
            parts.meter = {16, rowBottom + 12, std::max(0.0, w - 32), horizontalMeterHeight};
            break;
        }
        case Layout::trailingMeter:
            // The column's area ends where the meter begins, so it is centred in the remaining
            // width, not in the card's.
            placeColumn(in, {0, 0, std::max(0.0, w - 12 - meterWidth), h}, 0, parts);
            parts.meter = {w - 12 - meterWidth, 12, meterWidth, std::max(0.0, h - 24)};
            break;
    }
    return parts;
}

}  // namespace fw::LaneFoot
