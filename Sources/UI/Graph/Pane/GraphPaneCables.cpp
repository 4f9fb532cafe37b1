// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Graph/Pane/GraphPaneCables.hpp"

#include <algorithm>
#include <utility>

#include "App/PatchRuntime/GraphStore.hpp"
#include "UI/PatchView/CableActions.hpp"
#include "UI/PatchView/CableList.hpp"
#include "UI/PatchView/PatchViewFeed.hpp"

namespace fw {

// Keeps a cable layer in step with one patch and carries the layer's requests back to the store. A
// change from the feed is first offered to followSourceValues; if that declines and the change
// touches a source, output, chain or route, update derives everything again. Ports, layout, matrix
// view and hover leave the cables alone and only renew the inputs. The highlight is computed from
// patch_ and cables_, so these are set first, then pushInputs hands the layer the full state, and
// highlightChanged fires last.
GraphPaneCables::GraphPaneCables(PatchViewFeed& feed, CableSoundGate& sound) : feed_(feed), store_(feed.store()) {
    // The layer names ports by their text; the requests act on the ports the patch holds now.
    const auto ports = [this](const std::string& a, const std::string& b) {
        const PatchSnapshot& patch = feed_.snapshot();
        auto from = patch.port(a), to = patch.port(b);
        // Both ports or nothing: a request naming a port that the patch no longer holds is dropped
        // by the callers.
        return from && to ? std::optional(std::pair(std::move(*from), std::move(*to))) : std::nullopt;
    };
    CableOverlayCallbacks callbacks;
    callbacks.onCut = [this](const Cable& cable) { CableActions::cutCable(store_, cable); };
    callbacks.onAltCut = [this](const Cable& cable) { CableActions::altCut(store_, cable); };
    callbacks.onConnect = [this, ports](const std::string& a, const std::string& b) {
        if (const auto both = ports(a, b)) CableActions::connectPorts(store_, both->first, both->second);
    };
    callbacks.onReplug = [this, ports](const Cable& cable, const std::string& anchor, const std::string& target) {
        if (const auto both = ports(anchor, target)) CableActions::replug(store_, cable, both->first, both->second);
    };
    callbacks.onPortHover = [this](const std::optional<std::string>& port) { onPortHover(port); };
    callbacks.onAdjustGain = [this](const Cable& cable, float step) { CableActions::adjustGain(store_, cable, step); };
    overlay_ = new PortsAndCablesOverlay(
        std::move(callbacks),
        [this](const std::string& port) { return CableList::cableLevel(patch_, store_.levels(), port); }, sound);
    overlay_->setZValue(10);

    // What the cables show: the lists, whether the patch runs, which devices are present.
    changes_ = feed_.changed.connect([this](const ViewChange& change) {
        using Kind = ElementRef::Kind;
        if (followSourceValues(change)) return;
        // Returning at the first matching kind keeps a change that touches several kinds from
        // deriving the cables more than once.
        for (const Kind kind : {Kind::source, Kind::output, Kind::chain, Kind::route})
            if (change.touchesAny(kind)) return update();
    });
    // Fills the layer at once, without waiting for the feed's first change.
    update();
}

// If the scene has already deleted the layer, the QPointer is null and the delete does nothing.
GraphPaneCables::~GraphPaneCables() {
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
    // The cables do not depend on the view, so only the highlight is computed again, not the cable
    // list.
    highlight_ = SignalPathFocus::Highlight::of(patch_, cables_, hover_.selection(), matrix_);
    pushInputs();
    highlightChanged();
}

bool GraphPaneCables::followSourceValues(const ViewChange& change) {
    // Anything beyond plain updates, or a change that names no element, needs the full derivation.
    if (!change.added.empty() || !change.removed.empty() || !change.moved.empty() || !change.everyOf.empty() ||
        change.updated.empty())
        return false;
    const auto isSource = [](const ElementRef& element) { return element.is(ElementRef::Kind::source); };
    if (!std::all_of(change.updated.begin(), change.updated.end(), isSource)) return false;
    const PatchSnapshot& latest = feed_.snapshot();
    std::vector<std::pair<std::size_t, const PatchEndpoint*>> followed;
    for (const ElementRef& element : change.updated) {
        // The index is looked up in both patches, since it need not be the same in each; a source
        // absent from either forces a full update.
        const auto index = patch_.sourceIndex(element.uid);
        const auto latestIndex = latest.sourceIndex(element.uid);
        if (!index || !latestIndex) return false;
        const PatchEndpoint& now = latest.sources[static_cast<std::size_t>(*latestIndex)];
        if (!CableList::drawnAlike(patch_.sources[static_cast<std::size_t>(*index)], now)) return false;
        // Collected first and written after the loop, so that a later source that fails the test
        // leaves patch_ untouched.
        followed.emplace_back(static_cast<std::size_t>(*index), &now);
    }
    // Keep the patch exact for the hover and level look-ups; the cables stay as they are.
    for (const auto& [index, now] : followed) patch_.sources[index] = *now;
    return true;
}

void GraphPaneCables::update() {
    ++updateCount_;
    // A copy of its own, because followSourceValues compares the old values in it with the feed's
    // newer ones.
    patch_ = feed_.snapshot();
    cables_ = CableList::cables(patch_);
    const auto before = highlight_;
    highlight_ = SignalPathFocus::Highlight::of(patch_, cables_, hover_.selection(), matrix_);
    pushInputs();
    // The host is told only when the highlighted cables or elements differ, so an unrelated patch
    // change does not make it dim its cards again.
    if (highlight_.cableIDs != before.cableIDs || highlight_.elements != before.elements) highlightChanged();
}

void GraphPaneCables::pushInputs() {
    // The scene owns the layer and may have deleted it before this object goes.
    if (!overlay_) return;
    CableOverlayInputs inputs;
    inputs.cables = cables_;
    inputs.anchors = ports_.points;
    inputs.zones = ports_.zones;
    inputs.portLabels = CableList::portLabels(patch_);
    inputs.focusedCableIDs = highlight_.cableIDs;
    inputs.flowDirection = layout_.flow;
    inputs.slotGap = layout_.slotGap;
    inputs.gridGap = layout_.gridGap;
    // A muted lane does not count as fed here: with three lanes, fed {0, 2} and muted {2} give
    // {0}. Lanes beyond the own device's count are left out.
    for (int p = 0; p < patch_.ownPairCount(); ++p)
        if (patch_.fedPairs.contains(p) && !patch_.mutedPairs.contains(p)) inputs.fedPairs.insert(p);
    overlay_->setInputs(std::move(inputs));
}

void GraphPaneCables::onPortHover(const std::optional<std::string>& port) {
    // A false result ends it here, with no new inputs and no signal.
    if (!hover_.setPortHover(patch_, port, matrix_)) return;
    highlight_ = SignalPathFocus::Highlight::of(patch_, cables_, hover_.selection(), matrix_);
    pushInputs();
    highlightChanged();
}

std::optional<UUID> GraphPaneCables::hoveredRoute() const {
    if (!overlay_) return std::nullopt;
    const auto& hovered = overlay_->model().state().hovered;
    if (!hovered) return std::nullopt;
    // Searches the cables the layer was handed, since the hovered id comes from the same model; an
    // id that is not among them gives nothing.
    for (const auto& cable : overlay_->model().inputs().cables)
        if (cable.id() == *hovered) return cable.routeID;
    return std::nullopt;
}

}  // namespace fw
