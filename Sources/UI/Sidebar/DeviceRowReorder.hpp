// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <optional>
#include <string_view>
#include <utility>

#include "Foundation/UUID.hpp"

namespace fw {

/// The live reordering of the patch rows by drag and drop: the dragged and the targeted patch, and
/// the move each entry into another row asks for. The dragged patch takes the entered row's place at
/// once; the drop itself moves nothing. A drag that ends anywhere forgets its patch, and a drop is
/// taken only when it carries the dragged patch's id, so text dragged in from elsewhere moves nothing.
/// Thread: main queue.
class DeviceRowReorder {
public:
    /// A row's drag started.
    void begin(const UUID& dragged);
    /// The drag session ended, dropped or not.
    void end();

    /// Whether a row takes a drag carrying `payload`.
    bool accepts(std::string_view payload) const;
    /// The drag entered row `row`: the move (dragged, row) to make, if any.
    std::optional<std::pair<UUID, UUID>> enter(const UUID& row);
    /// The drag left row `row`.
    void exit(const UUID& row);
    /// The item was dropped on a row: both ids are cleared; true when a row drag was under way.
    bool drop();

    const std::optional<UUID>& dragged() const noexcept { return dragged_; }
    const std::optional<UUID>& targeted() const noexcept { return targeted_; }

private:
    std::optional<UUID> dragged_;
    std::optional<UUID> targeted_;
};

}  // namespace fw
