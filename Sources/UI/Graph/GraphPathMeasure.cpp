// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Graph/GraphPathMeasure.hpp"

#include <algorithm>
#include <cstddef>

namespace fw {

// Lays all flattened subpaths into one run of points with the running length beside each, so that
// at() can find a place by binary search.
GraphPathMeasure::GraphPathMeasure(const GraphPath& path) : bounds_(path.bounds()) {
    for (const auto& subpath : path.flattened()) {
        for (std::size_t i = 0; i < subpath.size(); ++i) {
            if (i > 0) total_ += distance(subpath[i - 1], subpath[i]);
            points_.push_back(subpath[i]);
            lengths_.push_back(total_);
        }
    }
}

std::optional<GraphPoint> GraphPathMeasure::at(double fraction) const {
    if (points_.empty()) return std::nullopt;
    const double s = fraction * total_;
    // Lengths 0, 10, 10, 15 come from subpaths of 10 and 5. Fraction 0.8 gives s = 12 and k = 3,
    // which is 2/5 along the second subpath; s = 10 stops at the end of the first, so no result
    // lies in the jump.
    const auto it = std::lower_bound(lengths_.begin(), lengths_.end(), s);
    // Fractions of 0 or less end here, and those above 1 in the next line.
    if (it == lengths_.begin()) return points_.front();
    if (it == lengths_.end()) return points_.back();
    const auto k = static_cast<std::size_t>(it - lengths_.begin());
    const double span = lengths_[k] - lengths_[k - 1];
    if (span <= 0) return points_[k];
    return points_[k - 1] + (points_[k] - points_[k - 1]) * ((s - lengths_[k - 1]) / span);
}

}  // namespace fw
