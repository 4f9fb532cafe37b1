// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "App/PatchModel/FilterChain.hpp"
#include "FerrowaveCore/Units/AudioUnitDescriptor.hpp"
#include "Foundation/UUID.hpp"

namespace fw {

struct CuratedFilter;

/// The rules of the chain drawer and its "+" popover, without a screen: layout numbers, the slot shown,
/// the editor area's choice, the drag-reorder gesture and the popover's lists.
/// Thread: main queue.
namespace ChainDrawerRules {

/// User-defaults key of the wide drawer's folded flow column, one value for every drawer.
inline constexpr std::string_view flowCollapsedKey = "drawerFlowCollapsed";
/// The panel width from which the drawer lays its column beside the editor.
inline constexpr double wideFromWidth = 620;

/// The numbers of the flow column, folded (bubbles only) or unfolded.
struct FlowMetrics {
    bool collapsed;
    double columnWidth;   ///< wide layout: 34 folded, 150 unfolded
    double trailingGap;   ///< after the column: 8 folded, 12 unfolded
    double rowSpacing;    ///< between the column's rows: 8 folded, 10 unfolded
    double bubble;        ///< the bubble's square: 30 folded, 22 unfolded
    double ringWidth;     ///< the bubble's ring: 1.8 folded, 1.6 unfolded
    double symbolSize;    ///< the bubble's symbol: 12 folded, 10.5 unfolded
    double cornerRadius;  ///< the box: 15 folded, 7 unfolded
    double padX, padY;    ///< the box's inner margins: none folded, 8 × 9 unfolded
    bool collapseControl; ///< only the wide layout has one
};
/// The column as it is drawn: a narrow drawer always unfolds it, whatever the stored flag says.
FlowMetrics flowMetrics(bool wide, bool storedCollapsed);

/// The wide column's fold as it moves: ease-in-out over this many seconds.
inline constexpr double foldSeconds = 0.25;
/// The ease-in-out curve (the cubic Bézier through (0.42, 0) and (0.58, 1)) at `t` in [0, 1].
double easeInOut(double t);
/// One frame of the fold: the column's width and gap move between the unfolded and the folded numbers;
/// the rows take the folded form from the middle on, and what only one form shows (heading, names,
/// labels and power buttons unfolded; chevrons folded) fades out before the switch and in after it.
struct FoldFrame {
    double columnWidth;
    double trailingGap;
    bool collapsedForm;
    double formOpacity;
};
/// The frame `elapsed` seconds into a fold (`collapsing`) or an unfold; the end state from foldSeconds on.
FoldFrame foldFrame(bool collapsing, double elapsed);

/// What the column shows, top to bottom.
enum class FlowRow { sources, chevron, slot, add, output };
std::vector<FlowRow> flowRows(std::size_t slotCount, bool collapsed);

/// The box's help, with the slot's name as the chain card shows it: "… — Einstellungen unten zeigen", or
/// "… — Plugin lädt noch …" while its unit loads or after its load failed.
std::string boxHelp(const FilterSlot& slot);

/// The slot the editor edits and the ring marks: the selected one, else the chain's first, else none.
const FilterSlot* selectedSlot(const FilterChain& chain, const std::optional<UUID>& selectedID);

/// What the editor area shows: a notice text, or the editor of the selected slot — the equaliser's own
/// editor when its unit is the built-in equaliser (also one from the curated list), else the inline
/// editor with the curated entry whose knob it offers.
struct EditorChoice {
    std::optional<std::string> notice;
    const FilterSlot* slot = nullptr;
    const CuratedFilter* curated = nullptr;
    bool equaliser = false;
};
EditorChoice editorChoice(const FilterChain& chain, const std::optional<UUID>& selectedID);

/// The store's move (offset from, destination offset) that puts the dragged slot where `target` stands;
/// none when either is missing from `order` or they are the same.
struct Move {
    std::size_t from;
    std::size_t to;
    friend bool operator==(const Move&, const Move&) = default;
};
std::optional<Move> reorderMove(const std::vector<UUID>& order, const UUID& dragged, const UUID& target);

/// One drag of a slot box: the order changes live while the pointer passes other boxes, and the engine
/// takes it once when the drag ends — only when this drag changed the order, however it ends.
class ReorderDrag {
public:
    /// A drag of this drawer's box starts; `order` is the chain's order now.
    void begin(const UUID& slot, std::vector<UUID> order);
    bool active() const noexcept { return dragged_.has_value(); }
    const std::optional<UUID>& dragged() const noexcept { return dragged_; }
    /// The pointer entered `target`'s box: the move to make, none for a drag from elsewhere.
    std::optional<Move> over(const std::vector<UUID>& order, const UUID& target) const;
    /// The drag ended, dropped or not: whether the running engine must take a new order.
    bool end(const std::vector<UUID>& order);

private:
    std::optional<UUID> dragged_;
    std::vector<UUID> before_;
};

/// The installed effects of one maker, as the popover lists them.
struct MakerGroup {
    std::string maker;
    std::vector<AudioUnitDescriptor> units;
};
/// The installed effects without the program's own ('Fwtc'), grouped by maker name (exact text), the
/// groups ordered by name without regard to case, the units of a group in the catalogue's order.
std::vector<MakerGroup> makerGroups(const std::vector<AudioUnitDescriptor>& units);

/// The curated filter under the pointer after it entered (`entered`) or left (`left`) a curated row:
/// leaving clears only the row that is still shown, so moving straight to the next row never blanks it.
std::optional<std::string> hovered(const std::optional<std::string>& current, const std::string& row, bool entered);

}  // namespace ChainDrawerRules
}  // namespace fw
