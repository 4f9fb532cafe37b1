// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QColor>
#include <QGraphicsObject>
#include <array>
#include <optional>

#include "App/PatchModel/RouteConfig.hpp"
#include "UI/Matrix/MatrixModel.hpp"
#include "UI/SceneKit/EasedValue.hpp"

namespace fw {

class MatrixCellBackdropItem;
class MatrixMeterItem;

/// What the cells of one matrix share: the hovered line and column, the route the wheel levels, and
/// the calls a cell's gestures make. Owned by the matrix view.
struct MatrixCellHost {
    std::optional<ElementRef> hoveredRow;
    std::optional<ElementRef> hoveredCol;
    std::optional<UUID> scrollRoute;
    bool minimal = false;
    /// A cell entered or left: the crosshair moved.
    std::function<void()> hoverChanged;
    /// A click on an empty socket (false) or on a route (true), Option held or not.
    std::function<void(const Matrix::Row&, const Matrix::Column&, bool alt)> click;
    /// One step of a gain drag: the gain it plays now, not yet stored.
    std::function<void(const UUID& route, float gain)> dragGain;
    /// The drag's end: the gain it stores, one operation per gesture.
    std::function<void(const UUID& route, float gain)> dragEnd;
    /// A drag that ended without storing (its cell went away): the stored gains play again.
    std::function<void()> dragCancel;
    /// The cut button.
    std::function<void(const RouteConfig&)> cut;
    /// The context menu at a screen point.
    std::function<void(const Matrix::Row&, const Matrix::Column&, QPoint screen)> menu;
};

/// One crosspoint: an empty socket, or the route module with its readout, channel badge, cut button
/// and two-channel meter. A click makes, opens or (with Option) re-channels the route, a vertical drag
/// of 4 points or more levels it, the wheel over the module levels it through the view's catcher.
/// It repaints only when its own route, meter or hover look changes.
/// Thread: GUI thread.
class MatrixCellItem final : public QGraphicsObject {
public:
    MatrixCellItem(MatrixCellHost& host, Matrix::Row row, Matrix::Column col, QGraphicsItem* parent = nullptr);
    ~MatrixCellItem() override;

    const Matrix::Row& row() const noexcept { return row_; }
    const Matrix::Column& column() const noexcept { return col_; }
    const std::optional<RouteConfig>& route() const noexcept { return route_; }
    /// Takes the crosspoint's route as the store has it now; repaints when it differs.
    bool setRoute(std::optional<RouteConfig> route);
    /// Takes the meter's levels and whether sound flows; repaints when they differ.
    bool setMeter(std::array<float, 2> levels, bool carrying);
    const std::array<float, 2>& meterLevels() const noexcept { return levels_; }
    bool isCarrying() const noexcept { return carrying_; }
    void setSelected(bool selected);
    /// The route is the one the inspector shows.
    bool isSelectedMark() const noexcept { return selected_; }
    /// The line and the column as the patch has them now; the crosspoint's keys stay the same.
    void setLine(Matrix::Row row, Matrix::Column col);

    /// The module's cut button and the module itself, in item coordinates.
    QRectF moduleRect() const;
    QRectF cutRect() const;
    /// A gain drag is under way.
    bool isDragging() const noexcept { return dragBase_.has_value(); }
    /// The gain shown: the drag's while one is under way, else the route's.
    float shownGain() const noexcept { return dragGain_ ? *dragGain_ : route_ ? route_->gain : 0.0f; }
    /// The hovered line or column changed: the cell's look eases to the crosshair's over 0.14 s.
    void hoverMoved();
    /// How the cell shows the crosshair now, on its way or at rest: its frame, its opacity (also the
    /// item's) and how lit an empty socket is (0…1).
    struct Look {
        QColor fill;
        QColor border;
        double opacity = 1;
        double lit = 0;
        friend bool operator==(const Look&, const Look&) = default;
    };
    Look shownLook() const;
    /// The route module as assistive technology names it ("Mikro nach Lautsprecher") and its value
    /// ("74 Prozent, Kanal both"); both empty for an empty socket. The cut button's label is
    /// `cutLabel()`.
    std::string accessibleLabel() const;
    std::string accessibleValue() const;
    static std::string cutLabel();

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void contextMenuEvent(QGraphicsSceneContextMenuEvent* event) override;

private:
    bool hovered() const;
    void paintSocket(QPainter& painter, double lit) const;
    void paintModule(QPainter& painter) const;
    void trackModuleHover(QPointF pos);
    /// The help of what lies under the pointer: the cut button's own, or the cell's.
    void showHelp(bool overCut);
    void showMeter();
    void showLook();

    MatrixCellHost& host_;
    Matrix::Row row_;
    Matrix::Column col_;
    std::optional<RouteConfig> route_;
    std::array<float, 2> levels_{0, 0};
    bool carrying_ = false;
    bool selected_ = false;
    std::optional<QPointF> pressAt_;
    bool pressOnCut_ = false;
    /// The fader position when the drag began: every step recomputes from it, so nothing accumulates.
    std::optional<float> dragBase_;
    /// The gain the drag plays now; stored when it ends.
    std::optional<float> dragGain_;
    /// How the crosshair last showed the cell: 0 idle, 1 hovered, 2 on its line or column, 3 off it.
    int hoverLook_ = 0;
    /// The look the cell eases from and to; `ease_` runs from 0 to 1 between them.
    Look from_;
    Look to_;
    Look painted_;
    EasedValue ease_;
    /// The frame behind the cached rest of the cell: a hover step repaints only it (and an empty socket).
    MatrixCellBackdropItem* backdrop_;
    bool helpOverCut_ = false;
    /// The meter, painted apart from the cached rest of the cell: a tick repaints only it.
    MatrixMeterItem* meter_;
};

}  // namespace fw
