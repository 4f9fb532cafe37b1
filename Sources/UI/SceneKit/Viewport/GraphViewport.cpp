// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SceneKit/Viewport/GraphViewport.hpp"

#include <QGraphicsView>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QWheelEvent>
#include <cmath>
#include <utility>

#include "Foundation/DispatchQueue.hpp"
#include "Foundation/UserDefaults.hpp"
#include "UI/Controls/SlimScrollBar.hpp"
#include "UI/SceneKit/Cards/GraphHoverTracker.hpp"
#include "UI/SceneKit/Viewport/GraphZoomBar.hpp"

namespace fw {
namespace {

// Hosts a scene in a scrollable view with a zoom bar over its corner and keeps the zoom in step
// with two measured widths, the graph's natural one and the viewport's. Buttons, Ctrl with the
// wheel and touchpad zooming change the settings behind the zoom rules, then ask the host for a
// new layout. In such a pass fit() must run before sceneViewportSize() and show(), since both read
// the zoom it computes. A width that changed is stored on a later turn of the main queue and
// triggers another layout.
constexpr double zoomBarInset = 12;

GraphZoom::Settings stored() { return GraphZoom::Settings::read(UserDefaults::standard()); }

void store(const GraphZoom::Settings& next) { next.write(UserDefaults::standard(), stored()); }

}  // namespace

// The rules hold no state of their own: each call reads the user defaults afresh, so a change
// written by one viewport counts for every other one using these rules at its next layout.
GraphViewport::Zoom GraphViewport::Zoom::graph() {
    return {.shown = [](double natural, double viewport) { return GraphZoom::fitted(stored(), natural, viewport); },
            .drawScale = GraphZoom::drawScale,
            .step = [](int delta, double natural,
                       double viewport) { store(GraphZoom::stepped(stored(), delta, natural, viewport)); },
            .fit =
                [] {
                    // Starts from the stored settings so that only autoFit changes and the rest is
                    // written back as it was.
                    auto next = stored();
                    next.autoFit = true;
                    store(next);
                },
            .toggleLock = [] { store(GraphZoom::toggledLock(stored())); },
            .autoFit = [] { return stored().autoFit; },
            .locked = [] { return stored().viewLocked; },
            .gestures = true};
}

GraphViewport::GraphViewport(QGraphicsScene& scene, QWidget& host, std::function<void()> relayout, Zoom zoom)
    : relayout_(std::move(relayout)), rules_(std::move(zoom)) {
    // The host is the Qt parent of both the view and the zoom bar and deletes them; the destructor
    // here leaves them alone.
    view_ = new QGraphicsView(&scene, &host);
    view_->setFrameShape(QFrame::NoFrame);
    view_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // No smooth pixmap hint here: the cards' cached pictures are copied 1:1, and with the hint on the
    // raster engine copies them through its general (threaded) path. What scales a picture asks for it.
    view_->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    view_->setViewportUpdateMode(QGraphicsView::SmartViewportUpdate);
    // Without an anchor, Qt does not shift the scroll position by itself when show() sets a new
    // transform.
    view_->setTransformationAnchor(QGraphicsView::NoAnchor);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    SlimScrollBar::apply(*view_);
    view_->setAcceptDrops(true);
    view_->viewport()->setAcceptDrops(true);
    view_->setStyleSheet(QStringLiteral("QGraphicsView { background: transparent; }"));
    view_->viewport()->setAutoFillBackground(false);
    // A scroll area gets its wheel and resize events on the viewport widget, so the filter sits
    // there and not on the view.
    view_->viewport()->installEventFilter(this);
    view_->viewport()->grabGesture(Qt::PinchGesture);

    zoomBar_ = new GraphZoomBar({.step =
                                     [this](int delta) {
                                         // The step changes the settings, not zoom_; the new zoom
                                         // takes effect once fit() reads them again.
                                         rules_.step(delta, naturalWidth_, viewportWidth_);
                                         zoomed();
                                     },
                                 .fit =
                                     [this] {
                                         rules_.fit();
                                         zoomed();
                                     },
                                 .toggleLock =
                                     [this] {
                                         rules_.toggleLock();
                                         zoomed();
                                     }},
                                &host);
}

// Blocks queued by measure() check this flag before they touch any member.
GraphViewport::~GraphViewport() { *alive_ = false; }

void GraphViewport::fit() { zoom_ = rules_.shown(naturalWidth_, viewportWidth_); }

GraphSize GraphViewport::sceneViewportSize() const {
    // Converts pixels to scene units: at a draw scale of 0.5, a viewport 800 pixels wide shows
    // 1600 units.
    const double scale = rules_.drawScale(zoom_);
    const QSize viewport = view_->viewport()->size();
    return {viewport.width() / scale, viewport.height() / scale};
}

void GraphViewport::show(double naturalWidth) {
    const double scale = rules_.drawScale(zoom_);
    view_->setTransform(QTransform::fromScale(scale, scale));
    showZoom();
    // The current pass keeps the zoom computed from the old natural width; the new width counts
    // from the layout that measure() queues.
    measure(naturalWidth_, naturalWidth);
}

void GraphViewport::hostResized() {
    measure(viewportWidth_, view_->viewport()->width());
    relayout_();
    showZoom();
}

void GraphViewport::showZoom() {
    zoomBar_->show(zoom_, rules_.autoFit(), rules_.locked());
    // The size must be settled first, because the position below is computed from the bar's width
    // and height.
    zoomBar_->adjustSize();
    const QRect viewport = view_->viewport()->geometry();
    // QRect::right() is left + width - 1, hence the + 1: for a viewport 800 wide at x 0 and a bar
    // 200 wide, x is 799 - 200 - 12 + 1 = 588, which leaves 12 pixels free.
    zoomBar_->move(viewport.right() - zoomBar_->width() - static_cast<int>(zoomBarInset) + 1,
                   viewport.bottom() - zoomBar_->height() - static_cast<int>(zoomBarInset) + 1);
    zoomBar_->raise();
}

void GraphViewport::zoomed() { relayout_(); }

void GraphViewport::measure(double& stored, double width) {
    // The tolerance ends the cycle of layout and measurement: with 800 stored, 801 is ignored and
    // 802 queues another layout.
    if (std::abs(width - stored) <= 1) return;
    // After this pass: the zoom that follows from it lays the graph out once more.
    DispatchQueue::main().async([this, &stored, width, alive = std::weak_ptr<bool>(alive_)] {
        const auto still = alive.lock();
        // Compared again because several blocks may be queued for the same width; once the first
        // has stored it, the others do nothing.
        if (!still || !*still || std::abs(width - stored) <= 1) return;
        stored = width;
        relayout_();
    });
}

bool GraphViewport::eventFilter(QObject* watched, QEvent* event) {
    if (watched != view_->viewport()) return QObject::eventFilter(watched, event);
    // The viewport takes its size after the host's resize event: its width is measured here, or the
    // first fit would follow a viewport not laid out yet.
    if (event->type() == QEvent::Resize) {
        measure(viewportWidth_, view_->viewport()->width());
        // Runs even when the width stayed the same, since the height may have changed.
        relayout_();
    }
    if (event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        // Ctrl and the wheel zoom by steps; the cables' own scroll (a route's gain) comes first.
        if (rules_.gestures && wheel->modifiers().testFlag(Qt::ControlModifier) && wheel->angleDelta().y() != 0) {
            // Only the sign of the delta counts, so one event makes one step however far the wheel
            // turned.
            rules_.step(wheel->angleDelta().y() > 0 ? 1 : -1, naturalWidth_, viewportWidth_);
            zoomed();
            // Consumes the event, so the view does not scroll as well.
            return true;
        }
        // While a touchpad scrolls the canvas, cards under the moving pointer neither hover nor take clicks.
        if (wheel->phase() != Qt::NoScrollPhase) setScrolling(wheel->phase() != Qt::ScrollEnd);
    }
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        // Values up to 0.05 either way are too small for a step and go on to the view: 0.03 does
        // nothing here, 0.1 zooms one step in, -0.1 one step out.
        if (rules_.gestures && gesture->gestureType() == Qt::ZoomNativeGesture && std::abs(gesture->value()) > 0.05) {
            rules_.step(gesture->value() > 0 ? 1 : -1, naturalWidth_, viewportWidth_);
            zoomed();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void GraphViewport::setScrolling(bool scrolling) {
    // A scroll sends many wheel events; only its start and end get past this line.
    if (scrolling == scrolling_) return;
    scrolling_ = scrolling;
    GraphHoverTracker::setSuspended(scrolling);
    // A view that is not interactive passes no mouse events to its items but can still be
    // scrolled.
    view_->setInteractive(!scrolling);
}

}  // namespace fw
