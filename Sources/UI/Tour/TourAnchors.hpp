// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QPointer>
#include <QRectF>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "UI/Tour/GuidedTour.hpp"

class QWidget;

/// Where the tour's targets are on screen. A widget that is a target marks itself; a view whose targets
/// are not widgets (the graph's "+" cards are scene items) reports their bounds in its own coordinates.
/// The overlay collects both over the window it covers, in the window's order, a later report winning.
/// Thread: main queue.
namespace fw::TourAnchors {

void mark(QWidget& widget, TourTarget target);

/// `bounds` answers for the targets `owner` shows, in `owner`'s coordinates, or nothing when one is not
/// on screen. Forgotten when `owner` is destroyed.
void report(QWidget& owner, std::function<std::optional<QRectF>(TourTarget)> bounds);

/// The bounds of every target shown inside `window`, in `window`'s coordinates.
std::map<TourTarget, QRectF> collect(const QWidget& window);

}  // namespace fw::TourAnchors
