// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "App/PatchModel/ElementRef.hpp"
#include "UI/PatchView/Cable.hpp"
#include "UI/PatchView/PatchSnapshot.hpp"

namespace fw {

/// The highlighting of a signal path: while the pointer rests on a port, the cables along the path
/// through that port's card stay bright and the cards at their ends keep full opacity (chains and
/// outputs with an accent border); everything else fades. Off in the matrix view.
namespace SignalPathFocus {

enum class Direction { downstream, upstream };

/// A card off the hovered path fades to this; one on it gets an accent border this wide.
inline constexpr double dimmedCardOpacity = 0.24;
inline constexpr double focusLineWidth = 4;
/// How long cards take to fade and borders to come and go (eased in and out).
inline constexpr double fadeSeconds = 0.13;

/// The element a port (as the cable layer names it) belongs to: its source, chain, lane or output.
std::optional<ElementRef> elementOf(const PatchSnapshot& patch, std::string_view port);
/// The card part of the cable layer's names of the element's ports ("src2", "ch0", "pair1", "out3").
std::optional<std::string> focusNode(const PatchSnapshot& patch, const ElementRef& element);

/// Every cable reachable from the card `node` following the signal (downstream) or against it
/// (upstream), in the order first met; two cables between the same ports count twice when they are
/// different routes.
std::vector<Cable> traversedCables(const std::vector<Cable>& cables, const std::string& node, Direction direction);
/// The lists one after the other, each cable (by ports and route) once.
std::vector<Cable> mergedCables(std::initializer_list<std::vector<Cable>> lists);
/// A source's path downstream, an output's upstream, a chain's or lane's both ways.
std::vector<Cable> focusedCables(const PatchSnapshot& patch, const std::vector<Cable>& cables,
                                 const ElementRef& selection);

/// What the cards and cables show for a focus (none while nothing is hovered or in the matrix view).
struct Highlight {
    /// Absent: nothing is dimmed. Present: the cables in focus, by id.
    std::optional<std::set<std::string>> cableIDs;
    /// The elements at the ends of the cables in focus, and the hovered one.
    std::set<ElementRef> elements;

    /// In the matrix view the hovered element counts as none.
    static Highlight of(const PatchSnapshot& patch, const std::vector<Cable>& cables,
                        const std::optional<ElementRef>& focus, bool matrixView = false);

    bool active() const { return cableIDs.has_value(); }
    /// 1 without a focus or for a highlighted card, 0.24 for the others.
    double cardOpacity(const ElementRef& element) const;
    /// The accent border (width 4) of a highlighted card; none (width 0) otherwise.
    bool cardHasFocusBorder(const ElementRef& element) const;
    double cardFocusLineWidth(const ElementRef& element) const;
};

}  // namespace SignalPathFocus

/// The hovered element of a patch's graph: set from the cable layer's port hover, ignored in the matrix.
/// Thread: main queue.
class HoverFocus {
public:
    const std::optional<ElementRef>& selection() const noexcept { return selection_; }

    /// Takes the port's element (none for no port); answers whether the focus changed, so the host
    /// animates only a real change. In the matrix view nothing changes.
    bool setPortHover(const PatchSnapshot& patch, const std::optional<std::string>& port, bool matrixView);

private:
    std::optional<ElementRef> selection_;
};

}  // namespace fw
