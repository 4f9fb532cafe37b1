// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <functional>
#include <memory>

#include "Foundation/Time.hpp"

namespace fw {

/// Whether the pointer rests on a card or an add card, settled: an entry is reported at once, a
/// leaving only 0.09 s later and only if the pointer has not come back meanwhile, so passing over a
/// gap between a card's parts reports nothing. While the graph scrolls (`setSuspended`) entries are not
/// reported, so cards gliding under a resting pointer do not light up; leavings still are. Each change
/// is reported once.
/// Thread: main queue.
class GraphHoverTracker {
public:
    static constexpr Duration exitDelay = std::chrono::milliseconds(90);

    explicit GraphHoverTracker(std::function<void(bool inside)> onChange);
    ~GraphHoverTracker();
    GraphHoverTracker(const GraphHoverTracker&) = delete;
    GraphHoverTracker& operator=(const GraphHoverTracker&) = delete;

    void setOnChange(std::function<void(bool inside)> onChange) { onChange_ = std::move(onChange); }

    void pointerEntered();
    void pointerExited();
    /// The tracked view left its window: leaving is reported at once.
    void removed();
    bool isInside() const noexcept { return isInside_; }

    /// One flag for the whole program, set by the graph pane while its canvas scrolls.
    static bool suspended();
    static void setSuspended(bool suspended);

private:
    std::function<void(bool)> onChange_;
    bool isInside_ = false;
    int exitGeneration_ = 0;
    /// Pending leavings hold this weakly and do nothing once the tracker is gone.
    std::shared_ptr<GraphHoverTracker*> self_;
};

}  // namespace fw
