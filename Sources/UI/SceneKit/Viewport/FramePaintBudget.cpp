// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SceneKit/Viewport/FramePaintBudget.hpp"

#include <QBackingStore>
#include <QPaintEngine>
#include <QPainter>
#include <QWidget>

namespace fw::FramePaintBudget {
namespace {

using Clock = std::chrono::steady_clock;

// Real time on purpose: the budget bounds the work of painting, which no virtual clock measures.
struct Frame {
    const QWidget* viewport = nullptr;
    Clock::time_point start;
    bool redrawn = false;
};

Frame frame;
Clock::duration share = std::chrono::milliseconds(6);

}  // namespace

void frameStarted(const QWidget* viewport) { frame = {viewport, Clock::now(), false}; }

bool allowsRedraw(const QPainter& painter, const QWidget* viewport) {
    if (!viewport || viewport != frame.viewport) return true;
    // A grab paints the same widget into a picture of its own.
    QBackingStore* screen = viewport->backingStore();
    if (!screen || !painter.paintEngine() || painter.paintEngine()->paintDevice() != screen->paintDevice())
        return true;
    return !frame.redrawn || Clock::now() - frame.start < share;
}

void redrawn(const QWidget* viewport) {
    if (viewport && viewport == frame.viewport) frame.redrawn = true;
}

void setShare(Clock::duration next) { share = next; }

}  // namespace fw::FramePaintBudget
