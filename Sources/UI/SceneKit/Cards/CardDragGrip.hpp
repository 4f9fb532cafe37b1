// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <array>

#include "UI/SceneKit/GraphGeometry.hpp"

/// The grip a card is moved by: two rows of three dots in the middle of its band.
namespace fw::CardDragGrip {

inline constexpr double dotSide = 2.5;
inline constexpr double rowSpacing = 3;
inline constexpr double dotSpacing = 3.5;

/// 0.78 while the pointer is on the grip, else 0.45 while the card's header is, else 0.18.
double dotOpacity(bool hovering, bool emphasized);
/// The six dots' rectangles, centred in `band`, row by row.
std::array<GraphRect, 6> dots(const GraphRect& band);

}  // namespace fw::CardDragGrip
