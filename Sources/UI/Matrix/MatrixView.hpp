// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QGraphicsScene>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "App/PatchModel/ElementRef.hpp"
#include "Foundation/Subscription.hpp"
#include "UI/Matrix/MatrixCellItem.hpp"
#include "UI/Matrix/MatrixHeadItem.hpp"
#include "UI/Matrix/MatrixLayout.hpp"
#include "UI/Matrix/MatrixMenu.hpp"
#include "UI/Matrix/MatrixScene.hpp"
#include "UI/SceneKit/Menus/AddMenus.hpp"

class QGraphicsView;
class QMenu;

namespace fw {

class AddMenuButton;
class GraphCardShellItem;
class GraphStore;
class GraphViewport;
class GraphZoomBar;
class MatrixMasterBar;
class PatchViewFeed;
class ScrollWheelCatcher;

/// One patch as a crosspoint matrix: its sources and filter-chain buses as lines, its outputs as
/// columns, a route at each crosspoint that has one. A click makes or cuts routes, a drag or the wheel
/// levels them; the heads are the graph's cards with the lines' and outputs' menus (a bus line's is its
/// first member's card beside the chain's filter tag), and dragging a head by its card onto another head
/// reorders sources or outputs; source link groups gather their lines under a bar that folds them into
/// one line of group crosspoints, the lines below easing into place; the output groups stand in a strip
/// under the grid; the add heads add sources and outputs with the flow graph's menus. The grid is laid
/// out at natural size in a `MatrixScene` and zoomed as a whole in the scenes' shared viewport, fitted
/// to the width until the user steps the zoom. Below it, unzoomed, the master bar holds the mixes of the
/// patch's own device.
///
/// Binding, through the patch's feed: lines, columns or groups that come, go or move lay the grid out
/// again at the main queue's next turn, keeping the pieces of the elements that stay; a change of values
/// updates the pieces that show them in place, and a route change repaints only the crosspoints whose
/// route it changed; a meter tick repaints the modules whose levels moved.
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

    MatrixView(PatchViewFeed& feed, Services services = {}, QWidget* parent = nullptr);
    ~MatrixView() override;

    // --- For tests and the benchmark ---------------------------------------------------------------

    /// Lays the grid out now instead of at the next turn.
    void layOutNow();
    QGraphicsView& view() const;
    QGraphicsScene& scene() { return scene_; }
    GraphZoomBar& zoomBar() const;
    const Matrix::Grid& grid() const noexcept { return grid_; }
    double zoom() const;
    /// How often the grid was laid out: a change of values must not do it.
    int layoutCount() const noexcept { return layoutCount_; }
    /// The crosspoint of a line (a source or a chain) and a column (an output).
    MatrixCellItem* cell(const ElementRef& row, const ElementRef& column) const { return pieces_->cell(row, column); }
    const std::vector<MatrixCellItem*>& cells() const noexcept { return pieces_->cells(); }
    /// The frame over the head of a line (a source or a chain) or a column (an output).
    MatrixHeadItem* head(const ElementRef& element) const { return pieces_->head(element); }
    MatrixHeadItem* addSourceHead() const { return pieces_->addSourceHead(); }
    MatrixHeadItem* addTargetHead() const { return pieces_->addTargetHead(); }
    /// The menus a right click opens, as they would open now.
    std::unique_ptr<QMenu> cellMenu(const Matrix::Row& row, const Matrix::Column& col);
    std::unique_ptr<QMenu> headMenu(const ElementRef& element);
    /// A line's or an output's menu as data.
    Matrix::Menu headMenuModel(const ElementRef& element);
    /// The graph card heading a source line or an output column.
    GraphCardShellItem* headCard(const ElementRef& element) const { return pieces_->headCard(element); }
    QGraphicsItem* headHandle(const ElementRef& element) const { return pieces_->headHandle(element); }
    const MatrixScene::BusHead* busHead(const UUID& chain) const { return pieces_->busHead(chain); }
    /// The bar of a source group, the crosspoints of a collapsed group, the output groups' cards.
    MatrixGroupBarItem* groupBar(const UUID& group) const { return pieces_->groupBar(group); }
    const MatrixScene::GroupMark* groupMark(const ElementRef& line) const { return pieces_->groupMark(line); }
    const std::vector<MatrixAggregateItem*>& aggregates() const noexcept { return pieces_->aggregates(); }
    const std::vector<MatrixGroupCardItem*>& groupCards() const noexcept { return pieces_->groupCards(); }
    /// The heads' drag: a card's grip starting a drag sets `dragged` to its head's element.
    MatrixHeadDrag& headDrag() noexcept { return headDrag_; }
    MatrixMasterBar& masterBar() const { return *masterBar_; }
    /// The open rename question of a new link group, if any.
    QWidget* renameDialog() const;
    /// The inspector closed itself: the crosspoint it showed drops its selected look.
    void inspectorClosed() { pieces_->showSelection(); }
    /// The usage hint in a band below the grid, shown until closed for good.
    QWidget& hint() const { return *hint_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void scheduleLayout();
    void layOut();
    /// Fits the zoom at the next turn (a new width, a zoom setting).
    void scheduleZoom();
    void applyZoom();
    QWidget* makeHint();
    void changeSettings(const Matrix::Settings& next);
    /// One meter update for all the level model's signals of a tick.
    void scheduleMeters();
    void click(const Matrix::Row& row, const Matrix::Column& col, bool alt);
    Matrix::InspectorLink inspectorLink() const;
    void popup(std::unique_ptr<QMenu> menu, QPoint screen);
    void askGroupName(const UUID& group, const std::string& name);
    MatrixGroupActions groupActions(const LinkGroup& group);
    MatrixScene::Host sceneHost();

    PatchViewFeed& feed_;
    GraphStore& store_;
    Services services_;
    QGraphicsScene scene_;
    std::unique_ptr<GraphViewport> viewport_;
    QWidget* hintBand_;
    QWidget* hint_;
    AddMenuButton* addSource_;
    AddMenuButton* addTarget_;
    std::unique_ptr<ScrollWheelCatcher> wheel_;
    MatrixCellHost host_;
    MatrixHeadDrag headDrag_;
    std::unique_ptr<MatrixScene> pieces_;
    Matrix::Settings settings_;
    Matrix::Grid grid_;
    /// The grid before a group's bar folded or unfolded it: the next layout moves from there.
    std::optional<Matrix::Grid> foldFrom_;
    MatrixMasterBar* masterBar_ = nullptr;
    int layoutCount_ = 0;
    bool layoutScheduled_ = false;
    bool zoomScheduled_ = false;
    bool metersScheduled_ = false;
    QPointer<QWidget> rename_;
    std::vector<Subscription> subscriptions_;
};

}  // namespace fw
