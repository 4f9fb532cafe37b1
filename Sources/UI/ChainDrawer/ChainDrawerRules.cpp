// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/ChainDrawer/ChainDrawerRules.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "App/PatchModel/CuratedFilters.hpp"
#include "AudioEngine/AudioUnitNode.hpp"
#include "FerrowaveCore/Units/BuiltIn/EqualizerAU.hpp"
#include "FerrowaveCore/Units/MakerName.hpp"
#include "Foundation/Localization.hpp"
#include "Foundation/TextCompare.hpp"
#include "UI/SceneKit/Cards/ChainCard.hpp"

namespace fw::ChainDrawerRules {

// Decides what the chain drawer shows without touching a widget: the flow column's numbers and row
// order, each frame of its fold, the slot and editor on display, drag moves and the popover's
// groups. foldFrame blends the two sets of numbers that flowMetrics gives, paced by easeInOut;
// editorChoice builds on selectedSlot, and ReorderDrag on reorderMove. Only ReorderDrag keeps
// state between calls: begin starts a gesture, and over and end do nothing without one. Pointers
// handed out point into the chain passed in and last no longer than its slots.
FlowMetrics flowMetrics(bool wide, bool storedCollapsed) {
    const bool c = wide && storedCollapsed;
    return FlowMetrics{.collapsed = c,
                       .columnWidth = c ? 34.0 : 150.0,
                       .trailingGap = c ? 8.0 : 12.0,
                       .rowSpacing = c ? 8.0 : 10.0,
                       .bubble = c ? 30.0 : 22.0,
                       .ringWidth = c ? 1.8 : 1.6,
                       .symbolSize = c ? 12.0 : 10.5,
                       .cornerRadius = c ? 15.0 : 7.0,
                       .padX = c ? 0.0 : 8.0,
                       .padY = c ? 0.0 : 9.0,
                       .collapseControl = wide};
}

// The upper half calls itself once with 1 - t, which is below 0.5: 0.75 becomes 1 -
// easeInOut(0.25).
double easeInOut(double t) {
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    // Symmetric by construction, so that a fold turned back midway continues from where it stands.
    if (t > 0.5) return 1 - easeInOut(1 - t);
    // x(s) = 3(1-s)²s·0.42 + 3(1-s)s²·0.58 + s³ rises with s: bisect for x(s) = t, then y(s).
    const auto bezier = [](double s, double p1, double p2) {
        const double r = 1 - s;
        return 3 * r * r * s * p1 + 3 * r * s * s * p2 + s * s * s;
    };
    // Forty halvings narrow s to about 1e-12, far finer than a pixel of column width.
    double low = 0, high = 1;
    for (int step = 0; step < 40; ++step) {
        const double mid = (low + high) / 2;
        (bezier(mid, 0.42, 0.58) < t ? low : high) = mid;
    }
    return bezier((low + high) / 2, 0, 1);
}

// Halfway through, at 0.125 s, open is about 0.5: the width is 34 + 116 · 0.5 = 92, the gap 10 and
// the opacity near 0, so the rows change form while their fading parts are invisible.
FoldFrame foldFrame(bool collapsing, double elapsed) {
    const double progress = easeInOut(elapsed / foldSeconds);
    const double open = collapsing ? 1 - progress : progress;  // 1 unfolded, 0 folded
    const FlowMetrics folded = flowMetrics(true, true);
    const FlowMetrics unfolded = flowMetrics(true, false);
    return FoldFrame{.columnWidth = folded.columnWidth + (unfolded.columnWidth - folded.columnWidth) * open,
                     .trailingGap = folded.trailingGap + (unfolded.trailingGap - folded.trailingGap) * open,
                     .collapsedForm = open < 0.5,
                     .formOpacity = std::abs(open - 0.5) * 2};
}

// Two slots folded give sources, slot, chevron, slot, chevron, add, output; an empty chain gives
// sources, add, output in both forms.
std::vector<FlowRow> flowRows(std::size_t slotCount, bool collapsed) {
    std::vector<FlowRow> rows{FlowRow::sources};
    for (std::size_t i = 0; i < slotCount; ++i) {
        if (collapsed && i >= 1) rows.push_back(FlowRow::chevron);
        rows.push_back(FlowRow::slot);
    }
    if (collapsed && slotCount > 0) rows.push_back(FlowRow::chevron);
    rows.push_back(FlowRow::add);
    rows.push_back(FlowRow::output);
    return rows;
}

std::string boxHelp(const FilterSlot& slot) {
    // The pattern is translated before the name goes in.
    std::string text = localized(slot.unit ? "%@ — Einstellungen unten zeigen" : "%@ — Plugin lädt noch …");
    // Only the first placeholder is replaced; a translation without one is shown as it stands.
    if (const auto at = text.find("%@"); at != std::string::npos) text.replace(at, 2, ChainCard::slotName(slot));
    return text;
}

// Without a selection, or with the id of a slot that has left the chain, no slot matches and the
// first one is taken.
const FilterSlot* selectedSlot(const FilterChain& chain, const std::optional<UUID>& selectedID) {
    if (chain.slots.empty()) return nullptr;
    const auto it = std::find_if(chain.slots.begin(), chain.slots.end(),
                                 [&](const FilterSlot& slot) { return slot.id == selectedID; });
    return it == chain.slots.end() ? &chain.slots.front() : &*it;
}

EditorChoice editorChoice(const FilterChain& chain, const std::optional<UUID>& selectedID) {
    const FilterSlot* slot = selectedSlot(chain, selectedID);
    if (!slot) return {.notice = localized("Filter ist leer — mit + einen Effekt hinzufügen.")};
    // A failed load leaves the slot without a unit, like one still loading.
    if (!slot->unit) return {.notice = localized("Effekt lädt noch …")};
    // The equaliser's curated knob moves nothing: it is edited on its own canvas.
    if (std::dynamic_pointer_cast<EqualizerAU>(slot->unit->audioUnit())) return {.slot = slot, .equaliser = true};
    return {.slot = slot, .curated = CuratedFilters::filter(slot->curatedID)};
}

// An id that occurs twice counts at its first place.
std::optional<Move> reorderMove(const std::vector<UUID>& order, const UUID& dragged, const UUID& target) {
    if (dragged == target) return std::nullopt;
    const auto f = std::find(order.begin(), order.end(), dragged);
    const auto t = std::find(order.begin(), order.end(), target);
    if (f == order.end() || t == order.end()) return std::nullopt;
    const auto from = static_cast<std::size_t>(f - order.begin());
    const auto to = static_cast<std::size_t>(t - order.begin());
    // The destination counts in the list before the dragged slot is taken out, so a move down
    // needs one more. In [A, B, C], A onto C is {0, 3} and gives [B, C, A]; C onto A is {2, 0} and
    // gives [C, A, B].
    return Move{from, from < to ? to + 1 : to};
}

void ReorderDrag::begin(const UUID& slot, std::vector<UUID> order) {
    dragged_ = slot;
    before_ = std::move(order);
}

std::optional<Move> ReorderDrag::over(const std::vector<UUID>& order, const UUID& target) const {
    if (!dragged_) return std::nullopt;
    return reorderMove(order, *dragged_, target);
}

bool ReorderDrag::end(const std::vector<UUID>& order) {
    if (!dragged_) return false;
    dragged_.reset();
    // Compares the net result: a box moved away and back again reports no change. The saved order
    // is emptied either way.
    return std::exchange(before_, {}) != order;
}

std::vector<MakerGroup> makerGroups(const std::vector<AudioUnitDescriptor>& units) {
    const std::uint32_t own = fourCharCode("Fwtc");
    std::vector<MakerGroup> groups;
    for (const auto& unit : units) {
        if (unit.manufacturer == own) continue;
        const std::string maker = makerName(unit);
        auto group = std::find_if(groups.begin(), groups.end(), [&](const MakerGroup& g) { return g.maker == maker; });
        // insert may move the vector's storage, so the iterator it returns replaces the old one.
        if (group == groups.end()) group = groups.insert(groups.end(), MakerGroup{maker, {}});
        group->units.push_back(unit);
    }
    // Stable: makers that differ only in case keep the catalogue's order, next to each other.
    std::stable_sort(groups.begin(), groups.end(), [](const MakerGroup& a, const MakerGroup& b) {
        return localizedCaseInsensitiveCompare(a.maker, b.maker) < 0;
    });
    return groups;
}

// If the pointer enters b before a reports its leave, the late leave finds b current and keeps it.
std::optional<std::string> hovered(const std::optional<std::string>& current, const std::string& row, bool entered) {
    if (entered) return row;
    return current == row ? std::nullopt : current;
}

}  // namespace fw::ChainDrawerRules
