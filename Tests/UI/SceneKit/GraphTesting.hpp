// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <ostream>

#include "UI/SceneKit/GraphGeometry.hpp"

namespace fw {

// Readable points and rectangles in test failures.
inline void PrintTo(const GraphPoint& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }
inline void PrintTo(const GraphRect& r, std::ostream* os) {
    *os << "(" << r.x << ", " << r.y << ", " << r.width << " × " << r.height << ")";
}

}  // namespace fw
