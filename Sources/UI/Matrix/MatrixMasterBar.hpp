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
#include "UI/Matrix/MasterBarRules.hpp"

class QGraphicsView;
class QMenu;

namespace fw {

class GraphStore;
class PatchViewFeed;
class SpurLaneFootItem;

/// The bar under the matrix with one mix per channel pair of the patch's own device: the lane's control
/// card, the chips of the lines that feed the mix, and the button that sends the mix to outputs for
/// listening; a tile adds a mix. It folds to its title line, and that choice is kept for every patch.
/// It is not zoomed with the grid.
///
/// Binding: a change of routes or of what the lines and outputs are called redraws the chips and monitor
/// buttons at the main queue's next turn; lines or outputs that come, go or move, or a new pair count,
/// build the bar again; the lane cards follow their lanes themselves.
/// Thread: GUI thread.
class MatrixMasterBar final : public QWidget {
public:
    struct Services {
        std::function<void(const ElementRef&)> selectInspector;
        std::function<std::optional<ElementRef>()> inspected;
    };

    MatrixMasterBar(PatchViewFeed& feed, Services services, QWidget* parent = nullptr);
    ~MatrixMasterBar() override;

    /// The density of the matrix: the modules' sizes.
    void setMinimal(bool minimal);
    bool isCollapsed() const noexcept { return collapsed_; }
    /// Folds or opens the bar for good, its height and chevron easing to the new state.
    void toggleCollapsed();
    /// The chevron's turn: −90° (pointing right) folded, 0 open, between the two while easing.
    double chevronTurn() const noexcept { return chevronTurn_; }

    // --- For tests ---------------------------------------------------------------------------------
    void rebuildNow();
    QGraphicsView& view() const { return *view_; }
    const Matrix::BarLayout& layout() const noexcept { return layout_; }
    /// The chip of a line (a source or a chain) in mix n; its press point in the bar's view.
    QGraphicsItem* chip(int pair, const ElementRef& row) const;
    QGraphicsItem* monitorButton(int pair) const;
    QGraphicsItem* addTile() const { return addTile_; }
    SpurLaneFootItem* foot(int pair) const;
    /// The menus as they would open now.
    Matrix::Menu chipMenu(int pair, const ElementRef& row);
    Matrix::Menu pairMenu(int pair);
    Matrix::Menu monitorMenu(int pair);
    QWidget* renameDialog() const { return rename_.data(); }

private:
    void schedule(bool all);
    void rebuild(bool all);
    Matrix::InspectorLink inspectorLink() const;
    void popup(const Matrix::Menu& menu, QPoint screen);
    void askPairName(int pair, const std::string& draft);

    PatchViewFeed& feed_;
    GraphStore& store_;
    Services services_;
    QGraphicsScene scene_;
    QGraphicsView* view_;
    bool minimal_ = false;
    bool collapsed_ = false;
    Matrix::BarLayout layout_;
    bool scheduled_ = false;
    bool scheduledAll_ = false;
    /// The bar's own button folded or opened it: the next build eases there.
    bool foldAnimated_ = false;
    QVariantAnimation fold_;
    std::pair<double, double> foldHeights_;
    std::pair<double, double> foldTurns_;
    double chevronTurn_ = 0;
    std::map<int, SpurLaneFootItem*> feet_;
    /// Chips and monitor buttons: rebuilt on every route change.
    std::vector<QGraphicsItem*> parts_;
    std::map<std::pair<int, ElementRef>, QGraphicsItem*> chips_;
    std::map<int, QGraphicsItem*> monitors_;
    QGraphicsItem* title_ = nullptr;
    QGraphicsItem* addTile_ = nullptr;
    QPointer<QWidget> rename_;
    std::vector<Subscription> subscriptions_;
};

}  // namespace fw
