// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <chrono>

class QWidget;

namespace fw {

/// How much of one frame of a scene's view the drawing of kept pictures anew may take. A zoom step makes
/// every kept picture stale at once; drawing them all in one frame stalls the GUI thread. Once a frame
/// has spent its share, the pictures left are shown from their last drawing, scaled, and drawn sharp in
/// the frames that follow. Only frames painted for the screen are budgeted: a grab, or a scene rendered
/// into an image, shows every picture sharp.
/// Thread: GUI thread.
namespace FramePaintBudget {

/// The scope of one frame of a view's viewport.
class Frame {
public:
    explicit Frame(const QWidget& viewport);
    ~Frame();
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

private:
    struct State {
        bool budgeted = false;
        std::chrono::steady_clock::time_point start;
        bool redrawn = false;
    } outer_;
};

/// Whether a picture may be drawn anew now: outside a budgeted frame always, inside for its first one,
/// then while the frame is within its share.
bool allowsRedraw();
/// A picture was drawn anew.
void redrawn();
/// The share of a frame, 4 ms by default; tests set zero, so that each frame draws one picture anew.
void setShare(std::chrono::steady_clock::duration share);

}  // namespace FramePaintBudget
}  // namespace fw
