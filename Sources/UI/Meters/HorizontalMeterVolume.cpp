// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Meters/HorizontalMeterVolume.hpp"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <utility>

#include "UI/Controls/ScrollWheelCatcher.hpp"
#include "UI/Meters/MeterBarLayout.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

// Draws a level bar with a volume line and turns mouse and wheel input into calls on the model's
// callbacks. The widget never changes lineFrac itself: it reports a position, and the line moves
// when the owner passes a new model to setModel. A press starts a drag, moves update it, and
// either release or hiding ends it, with dragPosition_ telling whether one is running. Positions
// and scales are limited to 0…1, with NaN taken as 0.
double clamp01(double v) { return std::isnan(v) ? 0 : std::clamp(v, 0.0, 1.0); }

}  // namespace

HorizontalMeterVolume::HorizontalMeterVolume(Model model, QWidget* parent) : QWidget(parent) {
    new ScrollWheelCatcher(*this, [this](double amount, QPointF) {
        if (!model_.onSetFrac || !model_.enabled) return;
        // The step starts from the model's line, so successive steps add up only if the owner
        // updates the model in between. From 0.5, an amount of 10 gives 0.56.
        const double position = clamp01(model_.lineFrac + 0.006 * amount);
        if (const auto commit = model_.onCommit)
            commit(position);
        else
            setFrac(position);
    });
    setModel(std::move(model));
}

void HorizontalMeterVolume::setModel(Model model) {
    model_ = std::move(model);
    update();
}

double HorizontalMeterVolume::levelFraction(const Model& model) { return MeterBarLayout::levelPosition(model.level); }

// A level at 0.8 of the width with a colour scale of 0.5 is coloured up to 0.4, while the grey
// part still reaches 0.8.
double HorizontalMeterVolume::colorFraction(const Model& model) {
    return model.on ? levelFraction(model) * clamp01(model.colorScale) : 0;
}

// Callers check onSetFrac first, since calling an empty std::function throws.
void HorizontalMeterVolume::setFrac(double position) {
    const auto callback = model_.onSetFrac;  // the owner builds the bar again from inside it
    callback(position);
}

void HorizontalMeterVolume::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect();
    QPainterPath clip;
    clip.addRoundedRect(area, 3, 3);
    painter.setClipPath(clip);
    painter.fillRect(area, Color::withOpacity(QColor::fromRgbF(0.42f, 0.42f, 0.42f), 0.35));
    painter.fillRect(QRectF(0, 0, area.width() * levelFraction(model_), area.height()),
                     Color::withOpacity(QColor::fromRgbF(0.78f, 0.78f, 0.78f), 0.55));
    // The gradient spans the whole width, so colours keep their place; the colour scale only masks it.
    if (model_.on) {
        QLinearGradient gradient(0, 0, area.width(), 0);
        gradient.setStops(ampelGradient(QPointF(0, 0), QPointF(1, 0)).stops());
        painter.fillRect(QRectF(0, 0, area.width() * colorFraction(model_), area.height()), gradient);
    }
    // The line's left edge travels over the width less its own 2.5, so it stays fully visible at
    // 1. At a width of 102.5, 0.5 puts it at x = 50.
    const double x = std::max(0.0, (area.width() - 2.5) * clamp01(model_.lineFrac));
    painter.fillRect(QRectF(x, 0, 2.5, area.height()), Color::withOpacity(Color::fwAccent(), model_.enabled ? 1.0 : 0.35));
}

double HorizontalMeterVolume::positionAt(QPointF point) const {
    const double w = width();
    // A width of 0 would mean dividing by zero, so the raw coordinate is clamped instead.
    return clamp01(w >= 1 ? point.x() / w : point.x());
}

void HorizontalMeterVolume::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !model_.onSetFrac || !model_.enabled) return;
    // Set before the owner is called, so that a hide during the callback still finds a drag to
    // cancel.
    dragPosition_ = positionAt(event->position());
    setFrac(*dragPosition_);
}

void HorizontalMeterVolume::mouseMoveEvent(QMouseEvent* event) {
    if (!dragPosition_ || !model_.onSetFrac || !model_.enabled) return;
    dragPosition_ = positionAt(event->position());
    setFrac(*dragPosition_);
}

void HorizontalMeterVolume::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // Cleared before the commit, so a hide caused by it does not cancel as well. The value
    // committed is the last place reported by press or move, not the release point.
    const auto position = std::exchange(dragPosition_, std::nullopt);
    if (position && model_.onCommit) {
        const auto commit = model_.onCommit;  // the owner builds the bar again from inside it
        commit(*position);
    }
}

void HorizontalMeterVolume::mouseDoubleClickEvent(QMouseEvent* event) {
    // No drag starts here, so the release that follows a double click commits nothing.
    if (!model_.enabled) return;
    // The first click of the two was a gesture of its own; with a committing owner the reset stands alone.
    if (!model_.onCommit && model_.onSetFrac) setFrac(positionAt(event->position()));
    if (model_.onResetVolume) {
        const auto reset = model_.onResetVolume;
        reset();
    }
}

void HorizontalMeterVolume::hideEvent(QHideEvent* event) {
    // Taking the position out also makes a later release commit nothing.
    const bool held = std::exchange(dragPosition_, std::nullopt).has_value();
    if (held && model_.onCancel) {
        const auto cancel = model_.onCancel;
        cancel();
    }
    QWidget::hideEvent(event);
}

}  // namespace fw
