// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SceneKit/Cards/EndpointCardValues.hpp"

#include <algorithm>

namespace fw {

// Works out symbol size, port position and meter labels from a card's values, without keeping
// state.
double CardTile::symbolSide(double side) const {
    // With the defaults, a side of 60 gives 28.8, while 80 would give 38.4 and is held at 34.
    return std::min(side * symbolFraction, symbolMaximum);
}

PortGeometry PortGeometry::of(bool collapsed, bool horizontalMeter) {
    if (collapsed) return {40, 20.75};
    return horizontalMeter ? PortGeometry{21.5, 11.5} : PortGeometry{19, 10.25};
}

std::vector<std::string> meterLabels(std::size_t count, bool monoLabel) {
    // A count of 0 gives "M" too.
    if (monoLabel && count < 2) return {"M"};
    return {"L", "R"};
}

}  // namespace fw
