// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Graph/Pane/GraphPaneCables.hpp"

#include "App/PatchRuntime/GraphStore.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "UI/Graph/Pane/GraphCableActions.hpp"
#include "UI/Graph/Pane/GraphCableList.hpp"

namespace fw {

GraphPaneCables::GraphPaneCables(GraphStore& store, CableSoundGate& sound) : store_(store) {
    CableOverlayCallbacks callbacks;
    callbacks.onCut = [this](const Cable& cable) { GraphCableActions::cutCable(store_, cable); };
    callbacks.onAltCut = [this](const Cable& cable) { GraphCableActions::altCut(store_, cable); };
    callbacks.onConnect = [this](const std::string& a, const std::string& b) {
        GraphCableActions::connectPorts(store_, a, b);
    };
    callbacks.onReplug = [this](const Cable& cable, const std::string& anchor, const std::string& target) {
        GraphCableActions::replug(store_, cable, anchor, target);
    };
    callbacks.onPortHover = [this](const std::optional<std::string>& port) { onPortHover(port); };
    callbacks.onAdjustGain = [this](const Cable& cable, float step) { GraphCableActions::adjustGain(store_, cable, step); };
    overlay_ = new PortsAndCablesOverlay(
        std::move(callbacks),
        [this](const std::string& port) { return GraphCableList::cableLevel(patch_, store_.levels(), port); }, sound);
    overlay_->setZValue(10);

    // What the cables show: the lists, whether the patch runs, which devices are present.
    const auto changed = [this](const auto&) { scheduleUpdate(); };
    subscriptions_.push_back(store_.sourcesChanged.connect(changed));
    subscriptions_.push_back(store_.sinksChanged.connect(changed));
    subscriptions_.push_back(store_.chainsChanged.connect(changed));
    subscriptions_.push_back(store_.routesChanged.connect(changed));
    subscriptions_.push_back(store_.runningChanged.connect(changed));
    subscriptions_.push_back(store_.inputsChanged.connect(changed));
    update();
}

GraphPaneCables::~GraphPaneCables() {
    *alive_ = false;
    // A layer that outlives its pane (still in a scene) asks the pane for levels and requests.
    delete overlay_.data();
}

void GraphPaneCables::setPorts(const PortPrefs& ports) {
    if (ports == ports_) return;
    ports_ = ports;
    pushInputs();
}

void GraphPaneCables::setLayout(Layout layout) {
    layout_ = layout;
    pushInputs();
}

void GraphPaneCables::setMatrixView(bool matrix) {
    if (matrix == matrix_) return;
    matrix_ = matrix;
    highlight_ = GraphFocus::Highlight::of(patch_, cables_, hover_.selection(), matrix_);
    pushInputs();
    highlightChanged();
}

void GraphPaneCables::scheduleUpdate() {
    // One operation tells several changes; the cables follow once, after the operation is over.
    if (updatePending_) return;
    updatePending_ = true;
    DispatchQueue::main().async([this, alive = std::weak_ptr<bool>(alive_)] {
        if (const auto still = alive.lock(); still && *still) update();
    });
}

void GraphPaneCables::update() {
    updatePending_ = false;
    patch_ = GraphPatch::of(store_);
    cables_ = GraphCableList::cables(patch_);
    const auto before = highlight_;
    highlight_ = GraphFocus::Highlight::of(patch_, cables_, hover_.selection(), matrix_);
    pushInputs();
    if (highlight_.cableIDs != before.cableIDs || highlight_.nodes != before.nodes) highlightChanged();
}

void GraphPaneCables::pushInputs() {
    if (!overlay_) return;
    CableOverlayInputs inputs;
    inputs.cables = cables_;
    inputs.anchors = ports_.points;
    inputs.zones = ports_.zones;
    inputs.portLabels = GraphCableList::portLabels(patch_);
    inputs.focusedCableIDs = highlight_.cableIDs;
    inputs.flowDirection = layout_.flow;
    inputs.slotGap = layout_.slotGap;
    inputs.gridGap = layout_.gridGap;
    for (int p = 0; p < patch_.ownPairCount(); ++p)
        if (patch_.fedPairs.contains(p) && !patch_.mutedPairs.contains(p)) inputs.fedPairs.insert(p);
    overlay_->setInputs(std::move(inputs));
}

void GraphPaneCables::onPortHover(const std::optional<std::string>& port) {
    if (!hover_.setPortHover(patch_, port, matrix_)) return;
    highlight_ = GraphFocus::Highlight::of(patch_, cables_, hover_.selection(), matrix_);
    pushInputs();
    highlightChanged();
}

}  // namespace fw
