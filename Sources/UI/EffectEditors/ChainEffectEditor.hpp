// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include "Foundation/UUID.hpp"

class QWidget;

namespace fw {

class GraphStore;

/// Opens the inline editor of a chain's effect in a small window of its own, until the chain drawer
/// hosts it; one per effect, brought to the front when open. Nothing opens while the effect loads.
/// Returns the window, or null. Thread: main queue.
QWidget* openChainEffectEditor(GraphStore& store, const UUID& slotID);

}  // namespace fw
