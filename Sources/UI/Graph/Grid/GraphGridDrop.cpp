// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Graph/Grid/GraphGridDrop.hpp"

#include <algorithm>
#include <cmath>

#include "UI/Graph/Grid/GraphGridLayout.hpp"

namespace fw {

// Tracks one card drag as two optionals, the dragged key and its target, which change only through
// setState; it then notifies the host. A drag starts with begin, which leaves the target empty
// until moved turns a pointer position into a slot. A drop passes key and target to onMove, while
// exited and end clear both.
int GraphGridDropDelegate::slotAt(double location, double gap, double pitch) {
    const double step = gap + pitch;
    // With a step of 396, location 226 gives (226 − 28) / 396 = 0.5, which rounds to slot 1.
    if (!(step > 0) || !std::isfinite(location)) return 0;
    return static_cast<int>(std::max(0L, std::lround((location - contentInset) / step)));
}

void GraphGridDropDelegate::begin(const std::string& key) {
    setState(key, std::nullopt);
}

GraphGridDropDelegate::Operation GraphGridDropDelegate::moved(GraphPoint location, GraphCardDensity density) {
    if (!draggedKey_) {
        setState(std::nullopt, std::nullopt);
        return Operation::forbidden;
    }
    const double along = flowDirection == GraphFlowDirection::right ? location.y : location.x;
    // The gap is 0 here because slotAt adds slotGap itself; otherwise it would count twice.
    const GraphGridLayout grid{flowDirection, 0};
    const int slot = slotAt(along, slotGap, grid.pitch(density));
    // A card stays in its own stage, whatever stage the pointer is over.
    const GraphGridDropTarget next{stageForKey ? stageForKey(*draggedKey_) : 0, slot};
    if (target_ != next) setState(draggedKey_, next);
    return Operation::move;
}

void GraphGridDropDelegate::exited() {
    setState(std::nullopt, std::nullopt);
}

bool GraphGridDropDelegate::drop(const std::string& text) {
    if (!draggedKey_ || !target_ || text != *draggedKey_) return false;
    // Copied first, since setState empties both members before onMove runs.
    const std::string key = *draggedKey_;
    const GraphGridDropTarget target = *target_;
    setState(std::nullopt, std::nullopt);
    return onMove ? onMove(key, target) : false;
}

void GraphGridDropDelegate::end() {
    // After a drop or an exit nothing is left to clear, so onChange isn't called again.
    if (draggedKey_ || target_) setState(std::nullopt, std::nullopt);
}

void GraphGridDropDelegate::setState(std::optional<std::string> key,
                                     std::optional<GraphGridDropTarget> target) {
    draggedKey_ = std::move(key);
    target_ = target;
    if (onChange) onChange();
}

}  // namespace fw
