// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QPointF>
#include <QRectF>

#include "UI/Graph/Cables/OverviewBus.hpp"

class QPainter;

namespace fw {

/// Paints the badge of an overview bus: the route count, the target's name and the channel use in one
/// small framed row. Thread: GUI thread.
namespace FlowBusBadgePainter {

/// The badge's frame, centred on `centre`.
QRectF frame(const FlowBusBadge& badge, QPointF centre);
void paint(QPainter& painter, const FlowBusBadge& badge, QPointF centre);

}  // namespace FlowBusBadgePainter
}  // namespace fw
