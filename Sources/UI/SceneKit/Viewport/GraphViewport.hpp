// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QObject>
#include <functional>
#include <memory>

#include "UI/SceneKit/GraphGeometry.hpp"
#include "UI/SceneKit/Viewport/GraphZoom.hpp"

class QGraphicsScene;
class QGraphicsView;
class QWidget;

namespace fw {

class GraphZoomBar;

/// The window onto a scene of a patch (the flow graph or the matrix): the scrolling view with its
/// transform, the zoom bar in its corner, zooming by the bar (and for the flow graph by Ctrl and the wheel
/// or a pinch), and fitting to the viewport's width. A layout pass asks it for the zoom first (`fit`) and
/// hands it the scene's own width at the end (`show`); every zoom change asks the host to lay out again.
/// Thread: GUI thread.
class GraphViewport final : public QObject {
public:
    /// How a scene zooms: the stored settings it reads and writes and the rules it follows.
    struct Zoom {
        /// The zoom shown for the scene's own width and the viewport's (either 0 while unknown).
        std::function<double(double naturalWidth, double viewportWidth)> shown;
        /// The scale the scene is drawn at for a zoom shown.
        std::function<double(double zoom)> drawScale;
        /// One step in or out from the zoom shown; stored.
        std::function<void(int delta, double naturalWidth, double viewportWidth)> step;
        /// Fit to the width from now on; stored.
        std::function<void()> fit;
        std::function<void()> toggleLock;
        /// Whether it fits to the width, and whether the view is locked.
        std::function<bool()> autoFit;
        std::function<bool()> locked;
        /// Ctrl with the wheel, and a pinch, step the zoom too.
        bool gestures = true;
        /// The flow graph's zoom (GraphZoom's settings and rules).
        static Zoom graph();
    };

    /// The view and the bar are children of `host`, which places the view; `relayout` lays the scene
    /// out at the next turn.
    GraphViewport(QGraphicsScene& scene, QWidget& host, std::function<void()> relayout, Zoom zoom = Zoom::graph());
    ~GraphViewport() override;

    QGraphicsView& view() const { return *view_; }
    GraphZoomBar& zoomBar() const { return *zoomBar_; }
    /// The zoom shown now (the percentage of the zoom bar).
    double zoom() const noexcept { return zoom_; }
    /// A touchpad is scrolling the canvas.
    bool isScrolling() const noexcept { return scrolling_; }

    /// Starts a layout pass: takes the zoom the settings and the widths measured so far make.
    void fit();
    /// The viewport's size in the scene's units at the zoom `fit` took.
    GraphSize sceneViewportSize() const;
    /// Ends a layout pass: draws at the zoom, shows it on the bar and keeps the graph's own width,
    /// which the next fit follows.
    void show(double naturalWidth);
    /// The host's size changed.
    void hostResized();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showZoom();
    /// A stored zoom setting changed: the scene is laid out again.
    void zoomed();
    /// Keeps a measured width (the content's or the viewport's) and lays out again when it moved.
    void measure(double& stored, double width);
    void setScrolling(bool scrolling);

    QGraphicsView* view_;
    GraphZoomBar* zoomBar_;
    std::function<void()> relayout_;
    Zoom rules_;
    double zoom_ = 1;
    double naturalWidth_ = 0;
    double viewportWidth_ = 0;
    bool scrolling_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace fw
