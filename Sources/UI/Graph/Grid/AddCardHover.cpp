// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Graph/Grid/AddCardHover.hpp"

#include <algorithm>

namespace fw {

void AddCardHover::report(bool hovered) {
    const bool before = isHovered();
    hovered_ = std::max(0, hovered_ + (hovered ? 1 : -1));
    if (isHovered() != before) changed(isHovered());
}

}  // namespace fw
