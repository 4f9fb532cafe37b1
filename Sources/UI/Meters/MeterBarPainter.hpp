// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QPointF>
#include <optional>
#include <string>

#include "UI/Meters/MeterBarLayout.hpp"

class QPainter;

namespace fw::MeterBarPainter {

/// Draws a bar laid out by MeterBarLayout at `origin`: segments, then the volume line, then the label
/// block with `label` in IBM Plex Mono 11 bold. Reads only; no state.
void paint(QPainter& painter, const MeterBarLayout::Bar& bar, const std::optional<std::string>& label,
           QPointF origin = {});

}  // namespace fw::MeterBarPainter
