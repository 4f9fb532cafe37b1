// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "Foundation/Signal.hpp"
#include "Foundation/Subscription.hpp"
#include "Foundation/UUID.hpp"

namespace fw {

class DevicesStore;
class GraphStore;

/// The device store's patch list as the steps a list view takes: a patch inserted, removed or moved,
/// told one at a time with the list already in the state after the step. The device store reports
/// only that its list changed; this compares it with the list shown until now.
/// Thread: main queue.
class PatchListBinding {
public:
    struct Step {
        enum class Kind { inserted, removed, moved };
        Kind kind;
        /// removed and moved: the index the patch had; inserted: its new index.
        std::size_t from;
        /// inserted and moved: the patch's new index.
        std::size_t to;
        friend bool operator==(const Step&, const Step&) = default;
    };
    /// A patch as the list knows it: its id and its store (a patch loaded anew under the same id is
    /// another patch).
    using Key = std::pair<UUID, const GraphStore*>;

    /// The steps that make `shown` into `now`: removals from the end, then from the top insertions
    /// and moves into place.
    static std::vector<Step> diff(std::vector<Key> shown, const std::vector<Key>& now);

    explicit PatchListBinding(DevicesStore& devices);

    /// One step; `keys()` already holds the list after it.
    Signal<const Step&> stepped;
    const std::vector<Key>& keys() const noexcept { return keys_; }

private:
    void follow();
    std::vector<Key> current() const;

    DevicesStore& devices_;
    std::vector<Key> keys_;
    Subscription devicesChanged_;
};

}  // namespace fw
