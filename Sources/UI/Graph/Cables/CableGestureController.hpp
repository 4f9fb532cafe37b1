// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "UI/Graph/Cables/CableOverlayModel.hpp"
#include "UI/PatchView/Cable.hpp"

namespace fw {

/// What the cable layer reports; the graph pane turns it into patch edits. Every callback runs
/// synchronously inside the pointer handler, at most once per event, with cables of the current list.
struct CableOverlayCallbacks {
    /// A click cut the cable, or a drag that picked it up ended elsewhere or on nothing.
    std::function<void(const Cable&)> onCut;
    /// A click with the Option (Alt) key held.
    std::function<void(const Cable&)> onAltCut;
    /// A drag ended on a port, a card zone or a cable: (anchor, target), not put into signal order.
    std::function<void(const std::string&, const std::string&)> onConnect;
    /// The port under the pointer changed (nothing: none).
    std::function<void(const std::optional<std::string>&)> onPortHover;
    /// A scroll step over the hovered cable, 0.01 per unit of scroll amount.
    std::function<void(const Cable&, float)> onAdjustGain;
    /// A picked-up cable put down elsewhere: (the cable, its end that stayed, the target). Given, it is
    /// called instead of onCut and onConnect, so that the host can move the route with its settings.
    std::function<void(const Cable&, const std::string&, const std::string&)> onReplug;
};

/// The pointer rules of the cable layer: hovering cables and ports, clicking a cable to cut it,
/// scrolling over a cable to change its gain, and dragging from a port to connect or to pick up and
/// re-plug a cable, snapping onto cables and dropping onto ports or card zones. It reads and writes the
/// model's pointer state; the toolkit item delivers the events with points in the layer's space.
///
/// A picked-up cable is cut when the drag ends, not when it starts: put back where it came from, or let
/// go on a card at either of its ends, it is left as it was, so its route keeps its gain, mute and
/// channels; dropped elsewhere it is re-plugged (cut, then the new pair connected); dropped on nothing
/// it stays cut. Thread: main queue.
class CableGestureController {
public:
    static constexpr double dragStartDistance = 10;
    static constexpr float scrollGainFactor = 0.01f;

    CableGestureController(CableOverlayModel& model, CableOverlayCallbacks callbacks)
        : model_(model), callbacks_(std::move(callbacks)) {}

    /// The pointer moved inside the cable hit shape.
    void hoverHitShape(GraphPoint p);
    void leaveHitShape();
    /// A single click inside the hit shape.
    void click(GraphPoint p, bool optionHeld);

    /// Whether a scroll-wheel event belongs to the layer: only over a hovered cable that shows a route.
    bool canCatchScroll();
    /// A caught scroll event's amount on its dominant axis.
    void scroll(double amount);

    /// The pointer is inside a port's grip.
    void enterGrip(const std::string& port);
    void leaveGrip();
    void pressGrip(const std::string& port, GraphPoint p);
    void moveGrip(GraphPoint p);
    void releaseGrip(GraphPoint p);

    /// The layer left the screen: hover cleared and reported; a running drag is left alone.
    void disappear();

    bool isDragging() const noexcept { return model_.state().dragFrom.has_value(); }

private:
    std::optional<Cable> hoveredRouteCable();
    void beginDrag(const std::string& port);
    void updateDrag(GraphPoint p);
    void finishDrag(GraphPoint p);
    void connect(const std::string& a, const std::string& b);
    void reportPortHover(const std::optional<std::string>& port);

    CableOverlayModel& model_;
    CableOverlayCallbacks callbacks_;
    std::optional<std::string> pressedPort_;
    GraphPoint pressPoint_;
};

}  // namespace fw
