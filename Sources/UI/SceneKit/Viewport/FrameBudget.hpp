// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QImage>
#include <QRectF>
#include <chrono>
#include <functional>

namespace fw {

/// What a view showed of an item before a zoom step: the item may stand in with it, scaled, after the step.
struct ZoomPicture {
    /// The view's picture of the item's part in sight, drawn when asked during standIn() (the view's
    /// kept pictures copied). None for an item a change brings: it stands in as a plain plate.
    std::function<QImage()> shown;
    /// Where that part lies, in the item's coordinates.
    QRectF area;
};

/// A scene item whose drawing anew may wait for a later frame of its view: after a zoom step every kept
/// picture is stale at once, and a change may bring several cards; drawing them all in one frame stalls
/// the GUI thread. While it waits it shows a stand-in (its last picture scaled, or a plain plate). The
/// view decides between its frames which waiting items the next one draws; paint() only reads it.
/// Thread: GUI thread.
class WaitsForFrame {
public:
    /// Wait, standing in: a zoom step is about to change the view's scale, or a change brought the item.
    virtual void standIn(const ZoomPicture& picture) = 0;
    virtual bool isWaiting() const = 0;
    /// The next frame draws it anew; the view repaints the item.
    virtual void drawInNextFrame() = 0;

protected:
    ~WaitsForFrame() = default;
};

/// How many waiting items a view draws anew in one frame: as many as its share of a frame holds by what
/// the frames before cost, at least one. Held by the view that owns the frames.
/// Thread: GUI thread.
class FrameBudget {
public:
    using Duration = std::chrono::steady_clock::duration;

    /// On unless the environment says FERROWAVE_FRAME_BUDGET=off: then nothing waits, every frame
    /// draws everything, and a newcomer rules the budget out in one step.
    static bool onByEnvironment();

    explicit FrameBudget(bool on = onByEnvironment()) : on_(on) {}

    bool isOn() const noexcept { return on_; }
    /// The share of a frame, 4 ms by default; tests set zero, so that each frame draws one item anew.
    void setShare(Duration share) noexcept { share_ = share; }

    /// A frame drew `drawnAnew` waiting items in `took`: what an item costs, for the next frames.
    void painted(Duration took, int drawnAnew);
    /// How many waiting items the next frame draws anew.
    int nextFrameDraws() const;

private:
    bool on_;
    Duration share_ = std::chrono::milliseconds(4);
    /// What drawing one item anew took in the last frame that drew any (its whole frame, shared out).
    Duration perItem_ = Duration::zero();
};

}  // namespace fw
