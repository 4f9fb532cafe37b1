// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/PatchModel/ElementRef.hpp"

// Starts from the kind's number and folds in uid, id and pair in that fixed order; equality
// compares these same four fields, so equal references hash alike.
std::size_t std::hash<fw::ElementRef>::operator()(const fw::ElementRef& element) const noexcept {
    std::size_t seed = static_cast<std::size_t>(element.kind);
    const auto mix = [&](std::size_t h) { seed ^= h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    mix(std::hash<std::string>{}(element.uid));
    mix(std::hash<fw::UUID>{}(element.id));
    mix(std::hash<int>{}(element.pair));
    return seed;
}
