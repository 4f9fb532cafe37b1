// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Graph/Grid/GraphGridBackdrop.hpp"

#include <cmath>

namespace fw::GraphGridBackdrop {

std::vector<Line> lines(GraphSize frame, double spacing) {
    std::vector<Line> result;
    // Written as a negation so that a NaN spacing is refused too. An infinite or NaN frame would
    // make the casts to long below undefined.
    if (!(spacing > 0) || !std::isfinite(frame.width) || !std::isfinite(frame.height)) return result;
    const auto opacity = [](long i) { return i % 4 == 0 ? 0.032 : 0.016; };
    // Width 100 at spacing 30 gives 4 columns, and the inclusive loop draws lines at 0, 30, 60, 90
    // and 120; those at 0 and 120 are the stronger ones.
    const long columns = static_cast<long>(std::ceil(frame.width / spacing));
    const long rows = static_cast<long>(std::ceil(frame.height / spacing));
    for (long i = 0; i <= columns; ++i) {
        const double x = static_cast<double>(i) * spacing;
        result.push_back({{x, 0}, {x, frame.height}, opacity(i)});
    }
    for (long i = 0; i <= rows; ++i) {
        const double y = static_cast<double>(i) * spacing;
        result.push_back({{0, y}, {frame.width, y}, opacity(i)});
    }
    return result;
}

}  // namespace fw::GraphGridBackdrop
