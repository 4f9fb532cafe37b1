// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <chrono>

class QPainter;
class QWidget;

namespace fw {

/// How much of one frame of a scene's view the drawing of kept pictures anew may take. A zoom step makes
/// every kept picture stale at once; drawing them all in one frame stalls the GUI thread. Once a frame
/// has spent its share, the pictures left are shown from their last drawing, scaled, and drawn sharp in
/// the frames that follow. The view marks the start of each of its frames; paints elsewhere (a grab, a
/// scene rendered into an image) are not budgeted: they show every picture sharp.
/// Thread: GUI thread.
namespace FramePaintBudget {

/// A frame of `viewport` begins.
void frameStarted(const QWidget* viewport);
/// Whether a picture `painter` paints on `viewport` may be drawn anew now: always for the first of a
/// frame and for paints outside a view's frame on the screen, then while the frame is within its share.
bool allowsRedraw(const QPainter& painter, const QWidget* viewport);
/// A picture was drawn anew in the current frame.
void redrawn(const QWidget* viewport);
/// The share of a frame, 6 ms by default; tests set zero, so that each frame draws one picture anew.
void setShare(std::chrono::steady_clock::duration share);

}  // namespace FramePaintBudget
}  // namespace fw
