// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QImage>
#include <QRectF>

namespace fw {

/// A scene item that, after a zoom step, may show what the screen showed of it before the step, scaled,
/// until the view's frames have room to draw it anew at the new scale (FramePaintBudget). Drawing every
/// card of a graph anew in the step's first frame stalled the GUI thread.
/// Thread: GUI thread.
class ZoomStandIn {
public:
    /// `picture` is the screen's copy of `area` (in the item's coordinates) as the last frame showed it.
    virtual void standIn(QImage picture, QRectF area) = 0;

protected:
    ~ZoomStandIn() = default;
};

}  // namespace fw
