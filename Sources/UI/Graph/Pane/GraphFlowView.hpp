// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QGraphicsScene>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "App/PatchModel/ElementRef.hpp"
#include "Foundation/Subscription.hpp"
#include "UI/Graph/Grid/GraphAddCard.hpp"
#include "UI/Graph/Grid/GraphGridDrop.hpp"
#include "UI/Graph/Pane/GraphContentLayout.hpp"
#include "UI/SceneKit/Cards/GraphCardShape.hpp"
#include "UI/SceneKit/Cards/PortPrefs.hpp"
#include "UI/SceneKit/Menus/AddMenus.hpp"
#include "UI/SceneKit/SceneItems.hpp"
#include "UI/SceneKit/Viewport/GraphViewport.hpp"

class QGraphicsView;
class QGraphicsPathItem;
class QGraphicsProxyWidget;

namespace fw {

class AddLaneItem;
class ChainCardItem;
class DimEffect;
class GraphCardShellItem;
class GraphGridBackdropItem;
class GraphGridDropArea;
class GraphGridDropIndicator;
class GraphPaneCables;
class GraphStore;
class GraphZoomBar;
class GroupPortStrip;
class LaneFootPorts;
class LanePreviewItem;
class LinkGroupCardItem;
class PatchViewFeed;
class PatchEndpointCardItem;
class SpurLaneBackground;
class SpurLaneFootItem;

/// A patch's flow graph, the main window's stage in the two flow modes: sources, filter chains, outputs
/// and the lanes' feet one stage after another along the flow, with the lanes' bands behind them and the
/// cables above, in a view that scrolls both ways and zooms (the zoom bar in its corner, the wheel with
/// Ctrl, a pinch where the desktop sends one). Cards stand in the card grid's cells; "+" cards add
/// sources, chains, outputs and lanes; a card's grip moves it to another slot of its stage.
///
/// Everything follows the patch's feed: a change that adds, removes or moves items lays the graph out
/// again at the main queue's next turn; a change of values lays out nothing: the cards repaint for the
/// changes that name them, and the lanes' bands and feet take their new state in place.
/// Thread: GUI thread.
class GraphFlowView final : public QWidget {
public:
    struct Services {
        /// Opens or closes the inspector for a card.
        std::function<void(const ElementRef&)> selectInspector;
        /// What the inspector shows now.
        std::function<std::optional<ElementRef>()> inspected;
        /// The AirPlay speakers the target menus offer.
        std::function<AirPlayMenuChoices()> airPlay;
    };

    GraphFlowView(PatchViewFeed& feed, bool horizontal, Services services = {}, QWidget* parent = nullptr);
    ~GraphFlowView() override;

    /// The selection mark of the card the selection names, as the inspector shows it now (the pane
    /// tells it when the inspector closed itself).
    void showSelected(const ElementRef& selection);

    // --- For tests and the benchmark ---------------------------------------------------------------

    /// Lays the graph out now instead of at the next turn.
    void layOutNow();
    QGraphicsView& view() const { return viewport_->view(); }
    GraphViewport& viewport() const { return *viewport_; }
    QGraphicsScene& scene() { return scene_; }
    GraphPaneCables& cables() const { return *cables_; }
    GraphZoomBar& zoomBar() const { return viewport_->zoomBar(); }
    const GraphContentLayout& layout() const noexcept { return layout_; }
    /// The zoom shown now (the percentage of the zoom bar).
    double zoom() const noexcept { return viewport_->zoom(); }
    PatchEndpointCardItem* sourceCard(const std::string& uid) const;
    PatchEndpointCardItem* sinkCard(const std::string& uid) const;
    ChainCardItem* chainCard(const UUID& id) const;
    SpurLaneFootItem* foot(int pair) const;
    /// The add cards of a stage (0 sources, 1 chains, 2 outputs), in slot order.
    std::vector<GraphAddCard*> addCards(int stage) const;
    AddLaneItem* addLaneItem() const noexcept { return addLane_; }
    GraphGridDropIndicator& dropIndicator() const { return *indicator_; }
    GraphGridDropDelegate& dropDelegate() { return drop_; }
    /// How often the graph was laid out: a change of one card's values must not do it.
    int layoutCount() const noexcept { return layoutCount_; }
    /// A touchpad is scrolling the canvas.
    bool isScrolling() const noexcept { return viewport_->isScrolling(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// An add card and the column its menu adds to, read when the menu opens: a card that moves to
    /// another slot keeps its menu.
    struct AddCard {
        GraphAddCard* card = nullptr;
        std::shared_ptr<int> column;
    };
    /// The add cards of one stage, first to last.
    using AddCards = SceneItems<std::size_t, AddCard>;
    struct SourceGroup {
        QGraphicsPathItem* container = nullptr;
        LinkGroupCardItem* card = nullptr;
        GroupPortStrip* strip = nullptr;
    };
    struct OutputGroup {
        LinkGroupCardItem* card = nullptr;
        GroupPortStrip* strip = nullptr;
    };
    struct Foot {
        SpurLaneFootItem* item = nullptr;
        /// Owned by the item.
        DimEffect* dim = nullptr;
        LaneFootPorts* ports = nullptr;
        SpurLaneBackground* band = nullptr;
    };

    void scheduleLayout();
    void layOut();
    /// Puts a card just made into the scene.
    void addCard(GraphCardShellItem& card);
    /// The card kept in `card`: made by `make` and added on its first showing, else given its index and
    /// context anew.
    template <typename Card, typename Context, typename Make>
    Card& keptCard(Card*& card, int index, const Context& context, Make make);
    void placeSources(std::vector<const PortPublisher*>& publishers);
    void placeChains(std::vector<const PortPublisher*>& publishers);
    void placeOutputs(std::vector<const PortPublisher*>& publishers);
    void placeLanes(std::vector<const PortPublisher*>& publishers);
    /// The lanes' values: whether each is live (fed, not muted), its name, and the patch running.
    void showLanes();
    void placeAddCards(int stage, const std::vector<double>& slots);
    void keepSpare(std::size_t stage, const AddCard& card);
    /// A card dragged by its grip moves in the grid under its key.
    void dragsAsGridCard(GraphCardShellItem& card, const std::string& key);
    /// A chain or output card: dragged in the grid under its key, at the grid's card size, taking cables
    /// in on one side and out on the other.
    void standAsThroughCard(GraphCardShellItem& card, const std::string& key);
    void showFocus();
    void showDropTarget();
    /// The context menu of the source or output card under the pointer; false when there is none.
    bool showCardMenu(QPointF scenePoint, QPoint globalPoint);
    bool isSelected(const ElementRef& selection) const;
    void select(const ElementRef& selection);
    QWidget* addMenu(int stage, std::shared_ptr<const int> column);
    void addLaneHovered(bool hovered);

    PatchViewFeed& feed_;
    GraphStore& store_;
    bool horizontal_;
    Services services_;
    QGraphicsScene scene_;
    std::unique_ptr<GraphViewport> viewport_;
    std::unique_ptr<GraphPaneCables> cables_;
    GraphGridDropDelegate drop_;
    GraphGridDropArea* dropArea_ = nullptr;
    GraphGridBackdropItem* backdrop_ = nullptr;
    GraphGridDropIndicator* indicator_ = nullptr;
    LanePreviewItem* preview_ = nullptr;
    AddLaneItem* addLane_ = nullptr;
    QGraphicsProxyWidget* emptyPanel_ = nullptr;
    AddCardHover addHover_;
    QVariantAnimation cablesFade_;

    SceneItems<std::string, PatchEndpointCardItem*> sources_;
    SceneItems<std::string, PatchEndpointCardItem*> sinks_;
    SceneItems<std::string, QGraphicsPathItem*> sinkStrips_;
    SceneItems<UUID, ChainCardItem*> chains_;
    SceneItems<UUID, SourceGroup> sourceGroups_;
    SceneItems<UUID, OutputGroup> outputGroups_;
    SceneItems<int, Foot> feet_;
    /// Sources, chains, outputs.
    std::array<AddCards, 3> addCards_;
    /// Add cards whose slots went, hidden until a slot of their stage comes back: a new one would cost a
    /// window on the display server for its menu's widget, and deleting one another round trip.
    std::array<std::vector<AddCard>, 3> spareAddCards_;

    GraphContentLayout layout_;
    bool addLaneHovered_ = false;
    /// What the empty-state panel was laid out for: no input device, the microphone refused.
    std::pair<bool, bool> emptyShown_{false, false};
    bool layoutPending_ = false;
    int layoutCount_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::vector<Subscription> subscriptions_;
};

}  // namespace fw
