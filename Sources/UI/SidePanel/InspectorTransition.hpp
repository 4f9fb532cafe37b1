// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

class QWidget;

/// How the inspector panel comes and goes: in from the trailing edge of the area it stands in, fading
/// in as it moves, and out the same way (SidePanelRules::transitionFrame). Only the panel's picture
/// moves: the panel stands in its place from the start, so its frame, focus and clicks are those of a
/// shown panel, and a closed one can go at once. The motion follows the program's clock.
/// Thread: GUI thread.
namespace fw::InspectorTransition {

/// Brings in a panel just shown; `travel`: how far right of its place it starts, in points.
void enter(QWidget& panel, double travel);
/// Takes a closing panel's picture out from where it stands now (also from part-way in); the stand-in
/// goes by itself at the end, and the panel may be deleted right after this call.
void leave(QWidget& panel, double travel);

}  // namespace fw::InspectorTransition
