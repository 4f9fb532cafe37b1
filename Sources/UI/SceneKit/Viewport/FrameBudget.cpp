// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SceneKit/Viewport/FrameBudget.hpp"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace fw {

// Estimates from the last measured frame how many waiting items the next one can draw; an unset
// variable counts as on.
bool FrameBudget::onByEnvironment() {
    const char* value = std::getenv("FERROWAVE_FRAME_BUDGET");
    return !value || std::string_view(value) != "off";
}

void FrameBudget::painted(Duration took, int drawnAnew) {
    if (drawnAnew > 0) perItem_ = took / drawnAnew;
}

int FrameBudget::nextFrameDraws() const {
    if (share_ <= Duration::zero() || perItem_ <= Duration::zero()) return 1;
    // With a 4 ms share, 1.5 ms per item gives 2, and 9 ms gives 0, raised to 1 so waiting items
    // still get drawn.
    return static_cast<int>(std::max<Duration::rep>(1, share_ / perItem_));
}

}  // namespace fw
