// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QPointer>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Signal.hpp"
#include "Foundation/Subscription.hpp"
#include "UI/Graph/Cables/PortsAndCablesOverlay.hpp"
#include "UI/Graph/GraphFlowDirection.hpp"
#include "UI/PatchView/PatchSnapshot.hpp"
#include "UI/PatchView/SignalPathFocus.hpp"

namespace fw {

class CableSoundGate;
class GraphStore;
class PatchViewFeed;
struct ViewChange;

/// The graph pane's side of the cable layer for one patch. It makes the layer, hands it the patch's
/// cables — derived from the patch's routes again after each change the feed names, not on every paint —
/// with the ports the cards publish and the layout, turns the layer's requests into store operations,
/// and follows the hovered port to highlight its signal path. The host adds `overlay()` to the graph's
/// scene above the cards and dims its cards by `highlight()` whenever `highlightChanged` fires.
/// Thread: main queue.
class GraphPaneCables {
public:
    struct Layout {
        GraphFlowDirection flow = GraphFlowDirection::down;
        /// The slot gap of the card grid (36…128).
        double slotGap = 36;
        /// The gutter between stages, in which the cables run.
        double gridGap = 36;
    };

    /// `sound` tells whether the patch has sound: the cables' LEDs run only then.
    GraphPaneCables(PatchViewFeed& feed, CableSoundGate& sound);
    ~GraphPaneCables();
    GraphPaneCables(const GraphPaneCables&) = delete;
    GraphPaneCables& operator=(const GraphPaneCables&) = delete;

    /// The cable layer; the scene it is added to owns it.
    PortsAndCablesOverlay* overlay() const { return overlay_; }

    /// The ports and zones the cards publish, in the scene's coordinates (after the cards moved).
    void setPorts(const PortPrefs& ports);
    void setLayout(Layout layout);
    /// In the matrix view nothing is highlighted.
    void setMatrixView(bool matrix);

    /// The cables as last derived from the store.
    const std::vector<Cable>& cables() const noexcept { return cables_; }
    /// What the cards show of the hovered signal path.
    const SignalPathFocus::Highlight& highlight() const noexcept { return highlight_; }
    /// The hovered element changed (the host fades its cards over 0.13 s).
    Signal<> highlightChanged;

    /// The route of the cable under the pointer, if it has one.
    std::optional<UUID> hoveredRoute() const;

    /// Derives the cables from the patch now (each change of it that can change a cable does).
    void update();
    /// How often the cables were derived: a fader step must not do it.
    int updateCount() const noexcept { return updateCount_; }

private:
    /// Takes in a change that only touched sources' values when no cable can show it; false otherwise.
    bool followSourceValues(const ViewChange& change);
    void pushInputs();
    void onPortHover(const std::optional<std::string>& port);

    PatchViewFeed& feed_;
    GraphStore& store_;
    QPointer<PortsAndCablesOverlay> overlay_;
    PatchSnapshot patch_;
    std::vector<Cable> cables_;
    PortPrefs ports_;
    Layout layout_;
    bool matrix_ = false;
    HoverFocus hover_;
    SignalPathFocus::Highlight highlight_;
    Subscription changes_;
    int updateCount_ = 0;
};

}  // namespace fw
