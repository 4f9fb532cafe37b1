// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QPoint>
#include <QVariantAnimation>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "App/PatchModel/ElementRef.hpp"
#include "UI/Matrix/MatrixCellItem.hpp"
#include "UI/Matrix/MatrixGroupItems.hpp"
#include "UI/Matrix/MatrixHeadItem.hpp"
#include "UI/Matrix/MatrixLayout.hpp"
#include "UI/SceneKit/EasedValue.hpp"
#include "UI/SceneKit/SceneItems.hpp"

class QGraphicsItem;
class QGraphicsScene;

namespace fw {

class CardDragGripItem;
class GraphCardShellItem;
class MatrixFilterTagItem;
class MatrixHeadCapsuleItem;
class PatchEndpointCardItem;
class PatchViewFeed;

/// The matrix's pieces in its scene, kept by the elements they show: the heads (the graph's cards with
/// their frames, the bus heads, the labels and add heads), the crosspoints, the source groups' bars and
/// folded crosspoints, and the output groups' cards. Placing a grid makes the pieces of elements that
/// came, retires those of elements that went and moves the rest; a change of values updates the pieces
/// in place. A group folding or unfolding moves the lines from where they stood.
/// Thread: GUI thread.
class MatrixScene {
public:
    /// What the pieces call.
    struct Host {
        /// Opens or closes the inspector for an element (the pane toggles).
        std::function<void(const ElementRef&)> open;
        /// What the inspector shows now.
        std::function<std::optional<ElementRef>()> inspected;
        /// A line's or an output's menu at a screen point.
        std::function<void(const ElementRef& head, QPoint screen)> headMenu;
        /// A head dropped on another: true when the patch took the new order.
        std::function<bool(const ElementRef& dropped, const Matrix::Row* row, const Matrix::Column* column)> drop;
        /// The add heads.
        std::function<void(QPoint screen)> addSource;
        std::function<void(QPoint screen)> addTarget;
        /// What a group's controls do, its menu apart.
        std::function<MatrixGroupActions(const LinkGroup&)> groupActions;
        std::function<void(const LinkGroup&, QPoint screen)> groupBarMenu;
        std::function<void(const Matrix::GroupCard&, QPoint screen)> groupCardMenu;
        /// A folded group's crosspoint clicked.
        std::function<void(const std::vector<Matrix::Row>& members, const Matrix::Column&)> toggleAggregate;
    };

    MatrixScene(QGraphicsScene& scene, PatchViewFeed& feed, MatrixCellHost& cells, MatrixHeadDrag& drag, Host host);
    ~MatrixScene();
    MatrixScene(const MatrixScene&) = delete;
    MatrixScene& operator=(const MatrixScene&) = delete;

    /// Places the grid's pieces; `foldFrom`, the grid before a group folded or unfolded, eases the lines
    /// from there.
    void place(const Matrix::Grid& grid, const std::optional<Matrix::Grid>& foldFrom = std::nullopt);
    /// The values of the bus heads, the group bars and cards, and the crosspoints' lines and routes, as
    /// the patch has them now.
    void showValues();
    /// The crosspoints' and folded crosspoints' routes.
    void showRoutes();
    /// The selected look of the route, chain and card the inspector shows.
    void showSelection();
    /// The crosspoints' meters from the patch's levels.
    void showMeters();
    /// The crosspoints' looks and the heads' opacity by the crosshair: another line's or column's hovered
    /// crosspoint dims a head, easing over 0.16 s.
    void showHover();

    const Matrix::Grid& grid() const noexcept { return grid_; }
    /// The crosspoint of a line and a column.
    MatrixCellItem* cell(const ElementRef& row, const ElementRef& column) const;
    /// In line order, each line's in column order.
    const std::vector<MatrixCellItem*>& cells() const noexcept { return cellsInOrder_; }
    /// The frame over a line's or a column's head.
    MatrixHeadItem* head(const ElementRef& element) const;
    MatrixHeadItem* addSourceHead() const noexcept { return addSource_; }
    MatrixHeadItem* addTargetHead() const noexcept { return addTarget_; }
    /// The graph card heading a source line or an output column.
    GraphCardShellItem* headCard(const ElementRef& element) const;
    /// What a press on that card's body, off its controls, drags.
    QGraphicsItem* headHandle(const ElementRef& element) const;
    /// A bus line's head: its first member's card and the filter tag, or the chain's own card with its
    /// note; the capsule counts the further members or holds the note.
    struct BusHead {
        QGraphicsItem* group = nullptr;
        GraphCardShellItem* card = nullptr;
        MatrixFilterTagItem* tag = nullptr;
        MatrixHeadCapsuleItem* capsule = nullptr;
        MatrixHeadItem* frame = nullptr;
        /// What the pieces were made for: the first member (none for a chain without one) and the count.
        std::optional<std::string> member;
        std::size_t members = 0;
    };
    const BusHead* busHead(const UUID& chain) const;
    MatrixGroupBarItem* groupBar(const UUID& group) const;
    /// An unfolded source group's block behind a line's head, and a member's stripe.
    struct GroupMark {
        MatrixGroupMarkItem* block = nullptr;
        MatrixGroupMarkItem* stripe = nullptr;
    };
    /// The marks of a group's bar (by the group) or member line (by its source).
    const GroupMark* groupMark(const ElementRef& line) const { return groupMarks_.find(line); }
    const std::vector<MatrixAggregateItem*>& aggregates() const noexcept { return aggregatesInOrder_; }
    const std::vector<MatrixGroupCardItem*>& groupCards() const noexcept { return groupCardsInOrder_; }

private:
    struct HeadCard {
        PatchEndpointCardItem* card = nullptr;
        MatrixHeadItem* frame = nullptr;
        /// Under the card's own content: takes the presses none of its controls takes.
        CardDragGripItem* handle = nullptr;
    };
    struct GroupBar {
        MatrixGroupBarItem* bar = nullptr;
        /// What the bar was made with.
        bool collapsed = false;
        QColor tint;
    };
    struct Aggregate {
        MatrixAggregateItem* item = nullptr;
        std::vector<ElementRef> members;
        QColor tint;
        double height = 0;
    };
    using CellKey = std::pair<ElementRef, ElementRef>;

    void placeFixedHeads();
    void placeCards();
    void placeBusHead(const Matrix::Row& row, QPointF at);
    BusHead makeBusHead(const Matrix::Row& row, const Matrix::BusHead& head);
    void placeGroups();
    void placeGroupMarks();
    void placeCells();
    /// Opens the inspector for the element, then shows the selection at the next turn (the piece that
    /// asked is still on the stack).
    void open(const ElementRef& element);
    /// Puts every moved piece of the scene into a layer per motion and eases the layers to rest.
    void animateFold(const Matrix::Grid& before);
    /// Ends a fold: the pieces go back to the scene's top level where they stand.
    void settleFold();
    void dimHeads();
    void setHeadOpacity(const ElementRef& head, double opacity);
    void clear();

    QGraphicsScene& scene_;
    PatchViewFeed& feed_;
    MatrixCellHost& cellHost_;
    MatrixHeadDrag& drag_;
    Host host_;
    Matrix::Grid grid_;
    /// The density the pieces were made at: another one makes them anew.
    std::optional<bool> minimal_;

    MatrixHeadItem* sourcesLabel_ = nullptr;
    MatrixHeadItem* outputsLabel_ = nullptr;
    MatrixHeadItem* corner_ = nullptr;
    MatrixHeadItem* addTarget_ = nullptr;
    MatrixHeadItem* addSource_ = nullptr;
    MatrixHeadItem* stripLabel_ = nullptr;
    SceneItems<ElementRef, HeadCard> cards_;
    SceneItems<UUID, BusHead> busHeads_;
    SceneItems<UUID, GroupBar> groupBars_;
    /// By the line's key: a member's source or the group of its bar.
    SceneItems<ElementRef, GroupMark> groupMarks_;
    SceneItems<std::pair<UUID, ElementRef>, Aggregate> aggregates_;
    SceneItems<UUID, MatrixGroupCardItem*> groupCards_;
    SceneItems<CellKey, MatrixCellItem*> cells_;
    std::vector<MatrixCellItem*> cellsInOrder_;
    std::vector<MatrixAggregateItem*> aggregatesInOrder_;
    std::vector<MatrixGroupCardItem*> groupCardsInOrder_;

    QVariantAnimation fold_;
    /// The pieces moving together, each with its motion.
    std::vector<std::pair<QGraphicsItem*, Matrix::FoldMotion>> foldLayers_;
    /// Each head's opacity on its way to the crosshair's, by the head's element; a head at rest at full
    /// opacity has none.
    std::map<ElementRef, EasedValue> dims_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace fw
