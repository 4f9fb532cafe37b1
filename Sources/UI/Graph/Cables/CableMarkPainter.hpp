// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QColor>
#include <QPointF>
#include <optional>

#include "UI/SceneKit/CardConnectorEdge.hpp"

class QPainter;

namespace fw {

/// Paints the cable layer's small marks at a fixed size, centred on a point: plugs at card edges, the
/// fork and merge marks where cables share a port, and the lane jacks. Thread: GUI thread.
namespace CableMarkPainter {

/// The plug body's colour.
QColor body();

/// A plug on `edge`, its collar towards the card; a small LED when a colour is given.
void paintPlug(QPainter& painter, QPointF centre, CardConnectorEdge edge, const std::optional<QColor>& ledColor);
/// A cross where cables fork or merge in more than one direction.
void paintCrossJunction(QPainter& painter, QPointF centre, double pulse);
/// A tee whose stem points to `branch`: where one cable turns away from the others.
void paintTeeJunction(QPainter& painter, QPointF centre, CardConnectorEdge branch, double pulse);
/// A lane jack with a plug in it.
void paintLanePlug(QPainter& painter, QPointF centre, const QColor& ringColor);
/// An empty lane jack.
void paintEmptyJack(QPainter& painter, QPointF centre, const QColor& ringColor);

}  // namespace CableMarkPainter
}  // namespace fw
