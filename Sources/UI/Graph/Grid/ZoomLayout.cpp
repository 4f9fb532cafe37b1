// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Graph/Grid/ZoomLayout.hpp"

#include <algorithm>
#include <cmath>

namespace fw::ZoomLayout {

// Converts offered space and graph size by the same clamped scale, so childProposal divides by at
// least 0.1.
double effectiveScale(double scale) {
    // NaN needs its own case: comparisons with it are false, so std::max would return it.
    return std::isnan(scale) ? 0.1 : std::max(scale, 0.1);
}

Proposal childProposal(Proposal proposal, double scale) {
    const double s = effectiveScale(scale);
    const auto divide = [s](std::optional<double> length) -> std::optional<double> {
        if (!length || !std::isfinite(*length)) return length;
        // At scale 0.5 an offered 800 becomes 1600.
        return *length / s;
    };
    return {divide(proposal.width), divide(proposal.height)};
}

GraphSize size(GraphSize childSize, double scale) {
    const double s = effectiveScale(scale);
    return {childSize.width * s, childSize.height * s};
}

}  // namespace fw::ZoomLayout
