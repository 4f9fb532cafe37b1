// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

class QGraphicsItem;

namespace fw {

/// Takes a scene item out of sight now and deletes it at the next turn: its widgets may be handling the
/// click that removed it. A plain item leaves its scene at once, so the scene never deletes it twice.
/// Thread: GUI thread.
void retireItem(QGraphicsItem* item);

}  // namespace fw
