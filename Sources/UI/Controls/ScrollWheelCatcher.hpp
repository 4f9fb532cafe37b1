// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <functional>

class QWheelEvent;

namespace fw {

/// The inspector panel's window and its frame in that window's content coordinates (top-left origin);
/// scrolls over it in that window belong to the inspector, those in other windows do not. The graph pane
/// writes it; no window and the null rectangle while no inspector shows.
/// Thread: GUI thread.
namespace InspectorScrollBlock {
QRectF rect();
void setRect(const QWidget* window, const QRectF& rect);
/// Whether a point of `window`'s content lies over the inspector.
bool covers(const QWidget& window, QPointF point);
}  // namespace InspectorScrollBlock

/// How far a wheel event scrolls, in the units the controls step by: a wheel's notches as lines (one
/// per notch of 120, fractions for fine wheels), a touchpad's movement in points. The direction is the
/// desktop's (natural scrolling already applied).
QPointF scrollAmount(const QWheelEvent& event);

/// Lets a control react to the scroll wheel over it and keeps that scroll from the scroll view around
/// it. It covers its host control without being a view of its own, so clicks, drags and hover reach the
/// control as ever. A scroll in the host's window, inside the host's bounds (the right and bottom edges
/// excluded), that `canCatch` agrees to and that is not over the inspector panel calls `onScroll` with
/// the larger of the horizontal and vertical amounts (vertical on a tie) and the pointer in the host's
/// coordinates with y growing upwards from its bottom edge, and goes no further. It goes with its host.
/// Thread: GUI thread.
class ScrollWheelCatcher final : public QObject {
public:
    using OnScroll = std::function<void(double amount, QPointF point)>;

    ScrollWheelCatcher(QWidget& host, OnScroll onScroll, std::function<bool()> canCatch = {});
    ~ScrollWheelCatcher() override;

    void setOnScroll(OnScroll onScroll) { onScroll_ = std::move(onScroll); }
    void setCanCatch(std::function<bool()> canCatch) { canCatch_ = std::move(canCatch); }

    /// Whether the catcher takes the event, calling onScroll when it does (the application's wheel
    /// filter asks every catcher, newest first).
    bool take(QObject& receiver, const QWheelEvent& event);

private:
    QWidget& host_;
    OnScroll onScroll_;
    std::function<bool()> canCatch_;
};

}  // namespace fw
