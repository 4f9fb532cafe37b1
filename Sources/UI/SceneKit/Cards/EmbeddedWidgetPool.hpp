// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

class QWidget;

/// Top-level widgets for a graphics proxy to embed, made ahead. Qt gives each widget a proxy embeds a
/// window of the window system when it is first shown, and on X11 that costs several round trips to the
/// server: a change that brings several cards paid them all in one turn. The pool makes its widgets in
/// turns of their own, one per turn, after it was drawn on.
/// Thread: GUI thread.
namespace fw::EmbeddedWidgetPool {

/// A top-level widget whose window exists, with no background of its own, not yet shown (nor hidden on
/// purpose, so that QGraphicsProxyWidget::setWidget shows it); the caller owns it. Made at once when the
/// pool is empty.
QWidget* take();

/// How many widgets wait in the pool.
int spare();

}  // namespace fw::EmbeddedWidgetPool
