// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SidePanel/InspectorContent.hpp"

#include "UI/PatchView/PatchViewFeed.hpp"

namespace fw {

// Compares the feed's revision before and after the operation, and calls refresh() itself only
// when the number has not moved.
void InspectorContent::edit(const PatchViewFeed& feed, const std::function<void()>& operation) {
    const auto before = feed.revision();
    operation();
    if (feed.revision() == before) refresh();
}

}  // namespace fw
