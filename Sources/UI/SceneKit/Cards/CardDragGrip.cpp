// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SceneKit/Cards/CardDragGrip.hpp"

namespace fw::CardDragGrip {

// Computes the look of the grip without any state: how strong its dots are and where they lie.
// Hovering outranks emphasis when both hold.
double dotOpacity(bool hovering, bool emphasized) {
    return hovering ? 0.78 : (emphasized ? 0.45 : 0.18);
}

// The block is 14.5 wide and 8 high. The index is row * 3 + column, so the last dot, index 5, lies
// at x0 + 12 and y0 + 5.5.
std::array<GraphRect, 6> dots(const GraphRect& band) {
    const double width = 3 * dotSide + 2 * dotSpacing;
    const double height = 2 * dotSide + rowSpacing;
    const double x0 = band.midX() - width / 2, y0 = band.midY() - height / 2;
    std::array<GraphRect, 6> result;
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 3; ++column)
            result[static_cast<std::size_t>(row * 3 + column)] = {
                x0 + column * (dotSide + dotSpacing), y0 + row * (dotSide + rowSpacing), dotSide, dotSide};
    return result;
}

}  // namespace fw::CardDragGrip
