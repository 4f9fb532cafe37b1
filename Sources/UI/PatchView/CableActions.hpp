// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include "UI/PatchView/Cable.hpp"
#include "UI/PatchView/PortRef.hpp"

namespace fw {

class GraphStore;

/// What a view of a patch does with a cable drawn, cut or changed: each becomes calls of the patch
/// store's operations, which save the patch, update or rebuild its engine and play the cable sounds.
/// Requests that name nothing the patch holds, or pair ports that cannot be joined, do nothing.
/// Thread: main queue.
namespace CableActions {

/// Joins two ports, in whichever order the layer gives them: a source into a chain, a source, chain or
/// lane onto an output or into a lane, a lane onto an output (heard there). Sources and outputs so
/// joined are plugged in.
void connectPorts(GraphStore& store, const PortRef& from, const PortRef& to);
/// Removes the cable's route; a source's cable into its chain unplugs the source.
void cutCable(GraphStore& store, const Cable& cable);
/// Steps the route's channels (both, left, right); a stereo source's cable into its chain steps the
/// source's own.
void altCut(GraphStore& store, const Cable& cable);
/// Moves the route's gain by `step` fader positions.
void adjustGain(GraphStore& store, const Cable& cable, float step);
/// A cable picked up and put down elsewhere: cut, joined again between `anchor` and `target`, and the
/// routes that takes over from the cut ones keep their gain, mute and channels.
void replug(GraphStore& store, const Cable& cable, const PortRef& anchor, const PortRef& target);

}  // namespace CableActions
}  // namespace fw
