// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QPointF>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "UI/SidePanel/SidePanelRules.hpp"

namespace fw {

/// The inspector's rotary knob for a gain: its label above, the knob (a shaded disc, a 270° scale, the
/// value's arc and a pointer) and the caller's text for the value below. Dragging turns it (up and to
/// the right raise), a double click sets the reset value, the scroll wheel steps it. A drag is one
/// gesture: each step is handed to `onMove` (to be heard, not stored) and its end to `onCommit` once; a
/// double click and each scroll step are gestures of their own and go to `onCommit` alone. The knob grows
/// a little while the pointer is over it. For assistive technology the dial is one element: its label,
/// and the caller's text as its value.
/// Thread: GUI thread.
class InspectorDial final : public QWidget {
public:
    struct Model {
        std::string label;
        SidePanelRules::DialRange range;
        double resetValue = 1;
        /// The text under the knob for a value.
        std::function<std::string(double)> valueText;
        std::optional<std::string> symbol;
        double size = 78;
    };

    explicit InspectorDial(Model model, QWidget* parent = nullptr);

    /// The value the store holds; ignored while a drag turns the knob.
    void setValue(double value);
    double value() const noexcept { return value_; }
    std::string valueText() const;
    bool isDragging() const noexcept { return dragStart_.has_value(); }
    /// The knob's square in the dial's coordinates.
    QRectF knobRect() const;
    /// How large the knob is drawn: 1.02 while hovered, 1 otherwise, eased in between.
    double knobScale() const;

    std::function<void(double)> onMove;
    std::function<void(double)> onCommit;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool onKnob(QPointF point) const;
    void setHovering(bool hovering);
    void showValue(double value);

    Model model_;
    double value_ = 0;
    std::optional<QPointF> pressedAt_;
    std::optional<double> dragStart_;
    bool hovering_ = false;
    QVariantAnimation hoverGrowth_;
};

}  // namespace fw
