// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SceneKit/Cards/GraphCardMetrics.hpp"

#include "Foundation/UserDefaults.hpp"

namespace fw {

// Converts the card density to and from its text, reads the chosen one from the user defaults and
// gives the card size for each.
std::string_view toRaw(GraphCardDensity density) {
    return density == GraphCardDensity::minimal ? "minimal" : "full";
}

std::optional<GraphCardDensity> densityFromRaw(std::string_view raw) {
    if (raw == "full") return GraphCardDensity::full;
    if (raw == "minimal") return GraphCardDensity::minimal;
    // Unknown text is left to the caller to handle, unlike in density(), which falls back to full.
    return std::nullopt;
}

namespace GraphCardMetrics {

GraphCardDensity density() {
    const auto raw = UserDefaults::standard().stringValue(densityKey);
    // A setting that is absent or holds anything but exactly "minimal" reads as full.
    return raw && *raw == "minimal" ? GraphCardDensity::minimal : GraphCardDensity::full;
}

GraphSize cardSize(GraphCardDensity density) {
    return density == GraphCardDensity::minimal ? GraphSize{260, 104} : GraphSize{360, 220};
}

}  // namespace GraphCardMetrics
}  // namespace fw
