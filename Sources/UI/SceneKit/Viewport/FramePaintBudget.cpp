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
struct Current {
    bool budgeted = false;
    Clock::time_point start;
    bool redrawn = false;
};

Current current;
Clock::duration share = std::chrono::milliseconds(4);

// Whether the viewport paints for the screen now, not for a grab: its painter then draws on the
// window's backing store.
bool paintsOnScreen(const QWidget& viewport) {
    QBackingStore* store = viewport.backingStore();
    if (!store) return false;
    QPainter probe(const_cast<QWidget*>(&viewport));
    const bool onScreen = probe.paintEngine() && probe.paintEngine()->paintDevice() == store->paintDevice();
    probe.end();
    return onScreen;
}

}  // namespace

Frame::Frame(const QWidget& viewport) : outer_{current.budgeted, current.start, current.redrawn} {
    current = {paintsOnScreen(viewport), Clock::now(), false};
}

Frame::~Frame() { current = {outer_.budgeted, outer_.start, outer_.redrawn}; }

bool allowsRedraw() { return !current.budgeted || !current.redrawn || Clock::now() - current.start < share; }

void redrawn() { current.redrawn = true; }

void setShare(Clock::duration next) { share = next; }

}  // namespace fw::FramePaintBudget
