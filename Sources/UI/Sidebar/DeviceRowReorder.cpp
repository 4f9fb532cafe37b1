// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Sidebar/DeviceRowReorder.hpp"

namespace fw {

// Remembers which row is dragged and which it is over, and turns each entered row into a move for
// the caller to make.
void DeviceRowReorder::begin(const UUID& dragged) { dragged_ = dragged; }

void DeviceRowReorder::end() {
    dragged_.reset();
    targeted_.reset();
}

bool DeviceRowReorder::accepts(std::string_view payload) const {
    return dragged_ && UUID::fromString(payload) == dragged_;
}

std::optional<std::pair<UUID, UUID>> DeviceRowReorder::enter(const UUID& row) {
    if (!dragged_ || *dragged_ == row) return std::nullopt;
    targeted_ = row;
    return std::pair{*dragged_, row};
}

void DeviceRowReorder::exit(const UUID& row) {
    // Entering the next row may come before leaving the last one; a late exit must not clear the
    // newer target.
    if (targeted_ == row) targeted_.reset();
}

bool DeviceRowReorder::drop() {
    // Read first, because end() clears it.
    const bool wasDragging = dragged_.has_value();
    end();
    return wasDragging;
}

}  // namespace fw
