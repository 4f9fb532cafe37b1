// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QGraphicsScene>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "App/PatchModel/ElementRef.hpp"
#include "Foundation/Subscription.hpp"
#include "UI/Matrix/MatrixCellItem.hpp"
#include "UI/Matrix/MatrixGroupItems.hpp"
#include "UI/Matrix/MatrixHeadItem.hpp"
#include "UI/Matrix/MatrixLayout.hpp"
#include "UI/Matrix/MatrixMenu.hpp"
#include "UI/SceneKit/Menus/AddMenus.hpp"

class QGraphicsView;
class QMenu;

namespace fw {

class AddMenuButton;
class GraphCardShellItem;
class GraphStore;
class GraphZoomBar;
class MatrixAggregateItem;
class MatrixFilterTagItem;
class MatrixHeadCapsuleItem;
class MatrixGroupBarItem;
class MatrixGroupCardItem;
class MatrixMasterBar;
class PatchViewFeed;
class ScrollWheelCatcher;

/// One patch as a crosspoint matrix: its sources and filter-chain buses as lines, its outputs as
/// columns, a route at each crosspoint that has one. A click makes or cuts routes, a drag or the wheel
/// levels them; the heads are the graph's cards with the lines' and outputs' menus (a bus line's is its
/// first member's card beside the chain's filter tag), and dragging a card's grip onto another head
/// reorders sources or outputs; source link groups gather their lines under a bar that folds them into
/// one line of group crosspoints, the lines below easing into place; the output groups stand in a strip
/// under the grid; the add heads add sources and outputs with the flow graph's menus. The grid is laid
/// out at natural size and zoomed as a whole, fitted to the width until the user steps the zoom. Below
/// it, unzoomed, the master bar holds the mixes of the patch's own device.
///
/// Binding: a change that adds, removes or reorders lines, columns or groups lays the grid out again
/// at the main queue's next turn; a route change repaints only the crosspoints whose route it changed;
/// a meter tick repaints the modules whose levels moved.
/// Thread: GUI thread.
class MatrixView final : public QWidget {
public:
    struct Services {
        /// Opens or closes the inspector for an element (the pane toggles).
        std::function<void(const ElementRef&)> selectInspector;
        /// What the inspector shows now.
        std::function<std::optional<ElementRef>()> inspected;
        /// The AirPlay speakers the target menu offers.
        std::function<AirPlayMenuChoices()> airPlay;
    };

    MatrixView(GraphStore& store, Services services = {}, QWidget* parent = nullptr);
    ~MatrixView() override;

    // --- For tests and the benchmark ---------------------------------------------------------------

    /// Lays the grid out now instead of at the next turn.
    void layOutNow();
    QGraphicsView& view() const { return *view_; }
    QGraphicsScene& scene() { return scene_; }
    GraphZoomBar& zoomBar() const { return *zoomBar_; }
    const Matrix::Grid& grid() const noexcept { return grid_; }
    double zoom() const noexcept { return zoom_; }
    int layoutCount() const noexcept { return layoutCount_; }
    /// The crosspoint of a line and a column by their ids.
    MatrixCellItem* cell(const std::string& rowID, const std::string& colID) const;
    const std::vector<MatrixCellItem*>& cells() const noexcept { return cells_; }
    /// The head of a line ("src." / "chain." id) or a column ("sink." id); the add heads are "add.source"
    /// and "add.target".
    MatrixHeadItem* head(const std::string& id) const;
    /// The menus a right click opens, as they would open now.
    std::unique_ptr<QMenu> cellMenu(const Matrix::Row& row, const Matrix::Column& col);
    std::unique_ptr<QMenu> headMenu(const std::string& id);
    /// A line's ("src." / "chain." id) or an output's ("sink." id) menu as data.
    Matrix::Menu headMenuModel(const std::string& id);
    /// The graph card heading a source line or an output column.
    GraphCardShellItem* headCard(const std::string& id) const;
    /// A bus line's head: its first member's card and the filter tag, or the chain's own card with
    /// its note; the capsule counts the further members or holds the note.
    struct BusHeadItems {
        QGraphicsItem* group = nullptr;
        GraphCardShellItem* card = nullptr;
        MatrixFilterTagItem* tag = nullptr;
        MatrixHeadCapsuleItem* capsule = nullptr;
    };
    const BusHeadItems* busHead(const std::string& id) const;
    /// The bar of a source group, the crosspoints of a collapsed group, the output groups' cards.
    MatrixGroupBarItem* groupBar(const UUID& group) const;
    const std::vector<MatrixAggregateItem*>& aggregates() const noexcept { return aggregates_; }
    const std::vector<MatrixGroupCardItem*>& groupCards() const noexcept { return groupCards_; }
    /// The heads' drag: a card's grip starting a drag sets `dragged` to its head's id.
    MatrixHeadDrag& headDrag() noexcept { return headDrag_; }
    MatrixMasterBar& masterBar() const { return *masterBar_; }
    /// The open rename question of a new link group, if any.
    QWidget* renameDialog() const;
    /// The inspector closed itself: the crosspoint it showed drops its selected look.
    void inspectorClosed() { showSelection(); }
    /// The usage hint along the bottom edge, shown until closed for good.
    QWidget& hint() const { return *hint_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleLayout();
    void layOut();
    void placeHeads();
    void applyZoom();
    QWidget* makeHint();
    /// Places the overlays (zoom bar, hint) over the visible grid.
    void placeOverlays();
    void changeSettings(const Matrix::Settings& next);
    void showRoutes();
    void showSelection();
    void showMeters();
    /// One meter update for all the level model's signals of a tick.
    void scheduleMeters();
    void click(const Matrix::Row& row, const Matrix::Column& col, bool alt);
    Matrix::InspectorLink inspectorLink() const;
    void popup(std::unique_ptr<QMenu> menu, QPoint screen);
    void askGroupName(const UUID& group, const std::string& name);
    void placeCards();
    void placeBusHead(const Matrix::Row& row, QPointF at);
    void placeGroups();
    /// The heads' opacity by the crosshair: another line's or column's hovered crosspoint dims them.
    void dimHeads();
    MatrixGroupActions groupActions(const LinkGroup& group);
    /// Moves the lines from where they stood in `before` to where they stand now, fading in new ones.
    void animateFold(const Matrix::Grid& before);

    GraphStore& store_;
    Services services_;
    std::unique_ptr<PatchViewFeed> feed_;
    QGraphicsScene scene_;
    QGraphicsView* view_;
    GraphZoomBar* zoomBar_;
    QWidget* hint_;
    AddMenuButton* addSource_;
    AddMenuButton* addTarget_;
    std::unique_ptr<ScrollWheelCatcher> wheel_;
    MatrixCellHost host_;
    Matrix::Settings settings_;
    Matrix::Grid grid_;
    std::vector<MatrixCellItem*> cells_;
    std::map<std::string, MatrixHeadItem*> heads_;
    std::map<std::string, GraphCardShellItem*> cards_;
    std::map<std::string, BusHeadItems> busHeads_;
    std::map<UUID, MatrixGroupBarItem*> groupBars_;
    std::vector<MatrixAggregateItem*> aggregates_;
    std::vector<MatrixGroupCardItem*> groupCards_;
    MatrixHeadDrag headDrag_;
    /// The grid before a group's bar folded or unfolded it: the next layout moves from there.
    std::optional<Matrix::Grid> foldFrom_;
    QVariantAnimation fold_;
    /// The pieces moving together, each with its motion.
    std::vector<std::pair<QGraphicsItem*, Matrix::FoldMotion>> foldLayers_;
    MatrixMasterBar* masterBar_ = nullptr;
    double zoom_ = 1;
    /// The visible width the zoom was fitted to.
    double viewportWidth_ = 0;
    int layoutCount_ = 0;
    bool layoutScheduled_ = false;
    bool metersScheduled_ = false;
    QPointer<QWidget> rename_;
    std::vector<Subscription> subscriptions_;
};

}  // namespace fw
