// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "UI/Graph/GraphFlowDirection.hpp"
#include "UI/SceneKit/Cards/GraphCardMetrics.hpp"
#include "UI/SceneKit/GraphGeometry.hpp"

namespace fw {

/// A cell of the card grid: a stage and a slot in it.
struct GraphGridDropTarget {
    int stage = 0;
    int slot = 0;
    friend bool operator==(const GraphGridDropTarget&, const GraphGridDropTarget&) = default;
};

/// Moving a card to another slot of its own stage by dragging it. The card's grip starts the drag
/// (`begin`); while the pointer moves over the graph the target follows it along the slots, always in
/// the dragged card's own stage; a drop asks the host to move the card. Leaving the graph ends that
/// drag for good: it can no longer be dropped. When the drag ends in any way (`end`), nothing of it
/// stays behind, so a later drag of other text can never move a card.
/// Thread: main queue.
class GraphGridDropDelegate {
public:
    enum class Operation { move, forbidden };

    /// Where the grid starts inside the graph: the content is laid out 28 points in from every side.
    static constexpr double contentInset = 28;

    GraphFlowDirection flowDirection = GraphFlowDirection::down;
    double slotGap = 36;
    /// The stage of the card with a grid key.
    std::function<int(const std::string& key)> stageForKey;
    /// Moves the card to the target; answers whether it moved.
    std::function<bool(const std::string& key, GraphGridDropTarget target)> onMove;
    /// After the dragged key or the target changed (the host redraws its drop indicator).
    std::function<void()> onChange;

    const std::optional<std::string>& draggedKey() const noexcept { return draggedKey_; }
    const std::optional<GraphGridDropTarget>& target() const noexcept { return target_; }

    /// The slot under `location` along the slots: round((location − 28) ÷ (gap + pitch)), halves away
    /// from zero, never below 0, without an upper limit.
    static int slotAt(double location, double gap, double pitch);

    /// A card's grip started dragging the card with `key`.
    void begin(const std::string& key);
    /// A drop is accepted only while a card drag is under way.
    bool validate() const { return draggedKey_.has_value(); }
    /// The pointer moved to `location` in the graph content's coordinates.
    Operation moved(GraphPoint location, GraphCardDensity density);
    /// The pointer left the graph.
    void exited();
    /// The drag was dropped carrying `text`: moves the dragged card to the target when there is one and
    /// the text is the dragged card's key.
    bool drop(const std::string& text);
    /// The drag is over, dropped or not.
    void end();

private:
    void setState(std::optional<std::string> key, std::optional<GraphGridDropTarget> target);

    std::optional<std::string> draggedKey_;
    std::optional<GraphGridDropTarget> target_;
};

}  // namespace fw
