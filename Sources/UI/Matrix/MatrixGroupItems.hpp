// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QColor>
#include <QGraphicsObject>
#include <functional>
#include <optional>
#include <string>

#include "App/PatchModel/LinkGroup.hpp"
#include "UI/Matrix/MatrixHeadRules.hpp"
#include "UI/Matrix/MatrixLayout.hpp"

namespace fw {

/// What a link group's controls in the matrix call: the store's operations on the group. A gain
/// gesture plays each step through the preview and stores once, at its end.
struct MatrixGroupActions {
    std::function<void()> toggleCollapsed;
    std::function<void()> toggleMute;
    std::function<void(float)> previewGain;
    std::function<void(float)> commitGain;
    std::function<void(QPoint screen)> menu;
};

/// A linear 0…2 gain slider painted in a rect; maps a point to a gain.
struct MatrixGainSlider {
    QRectF rect;
    float gainAt(double x) const;
    double knobX(float gain) const;
    void paint(QPainter& painter, float gain, const QColor& tint) const;
};

/// Base of the group controls: presses on a slider drag the group's gain, other clicks go to the parts;
/// the pointer over the mute button shows the button's own help.
class MatrixGroupControlItem : public QGraphicsObject {
public:
    MatrixGroupControlItem(LinkGroup group, QColor tint, MatrixGroupActions actions, QGraphicsItem* parent);
    const LinkGroup& group() const noexcept { return group_; }
    /// The group's values (name, gain, mute) as the patch has them now.
    void setGroup(LinkGroup group);
    /// The gain shown: the gesture's while one is under way.
    float shownGain() const noexcept { return dragGain_.value_or(group_.gain); }
    virtual MatrixGainSlider slider() const = 0;
    virtual QRectF muteRect() const = 0;
    /// What the mute button does now, and the help of the rest of the control (may be empty).
    virtual std::string muteHelp() const = 0;
    virtual std::string help() const { return {}; }

protected:
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void contextMenuEvent(QGraphicsSceneContextMenuEvent* event) override;
    /// A click that is no slider gesture.
    virtual void clicked(QPointF at);
    /// Paints the control again and puts up the help of what it shows now.
    void redraw();

    LinkGroup group_;
    QColor tint_;
    MatrixGroupActions actions_;
    std::optional<float> dragGain_;
    bool pressed_ = false;

private:
    void showHelp(bool overMute);
    std::optional<bool> helpOverMute_;
};

/// The bar over a source group's lines: fold button, name, member count, mute, gain slider and readout.
/// Thread: GUI thread.
class MatrixGroupBarItem final : public MatrixGroupControlItem {
public:
    MatrixGroupBarItem(LinkGroup group, QColor tint, bool collapsed, bool minimal, MatrixGroupActions actions,
                       QGraphicsItem* parent = nullptr);
    bool isCollapsed() const noexcept { return collapsed_; }
    QRectF collapseRect() const;
    QRectF muteRect() const override;
    /// "Gruppe laut" while muted, else "Gruppe stumm"; the rest of the bar folds the group.
    std::string muteHelp() const override;
    std::string help() const override;
    MatrixGainSlider slider() const override;
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void clicked(QPointF at) override;

private:
    double sliderWidth() const;
    bool collapsed_;
    double width_;
};

/// A piece of an unfolded source group's marks in the head column: the faint block behind a line's head
/// or a member's stripe, in the group's colour. It takes no pointer.
class MatrixGroupMarkItem final : public QGraphicsItem {
public:
    MatrixGroupMarkItem(Matrix::MarkRect rect, QColor color, QGraphicsItem* parent = nullptr);
    const Matrix::MarkRect& rect() const noexcept { return rect_; }
    const QColor& color() const noexcept { return color_; }
    void setMark(Matrix::MarkRect rect, QColor color);
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    Matrix::MarkRect rect_;
    QColor color_;
};

/// A collapsed group's crosspoint with one output: how many member routes reach it and at which gains;
/// a click connects or cuts the whole group there.
class MatrixAggregateItem final : public QGraphicsObject {
public:
    MatrixAggregateItem(std::vector<Matrix::Row> members, Matrix::Column col, QColor tint, QSizeF size,
                        std::function<void()> click, QGraphicsItem* parent = nullptr);
    const std::vector<Matrix::Row>& members() const noexcept { return members_; }
    const Matrix::Column& column() const noexcept { return col_; }
    const Matrix::Aggregate& aggregate() const noexcept { return aggregate_; }
    /// Takes the members' routes as the patch has them now; repaints when they differ.
    void setAggregate(Matrix::Aggregate aggregate);
    QRectF boundingRect() const override { return {QPointF(), size_}; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    std::vector<Matrix::Row> members_;
    Matrix::Column col_;
    Matrix::Aggregate aggregate_;
    QColor tint_;
    QSizeF size_;
    std::function<void()> click_;
};

/// One output group's card in the strip below the grid: tag, gain, name, member chips, power-style
/// mute and gain slider; drawn at 40 % while the group is not live.
class MatrixGroupCardItem final : public MatrixGroupControlItem {
public:
    MatrixGroupCardItem(Matrix::GroupCard card, double width, MatrixGroupActions actions, QGraphicsItem* parent = nullptr);
    const Matrix::GroupCard& card() const noexcept { return card_; }
    /// The card's values as the patch has them now.
    void setCard(Matrix::GroupCard card);
    QRectF muteRect() const override;
    std::string muteHelp() const override { return card_.muteHelp; }
    MatrixGainSlider slider() const override;
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    Matrix::GroupCard card_;
    double width_;
};

}  // namespace fw
