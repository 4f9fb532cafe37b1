// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "App/PatchRuntime/GraphStore.hpp"

namespace fw {

/// The callbacks a card hands its controls: each finds the store anew when called and does nothing
/// once the store is gone, so a card neither keeps its store alive nor reaches a dead one.
/// Thread: main queue.
class CardStoreActions {
public:
    explicit CardStoreActions(GraphStore& store) : ref_(store.weakRef()) {}

    /// `operation(store, arguments…)` for whatever arguments the control passes.
    template <typename Operation>
    auto operator()(Operation operation) const {
        return [ref = ref_, operation](auto&&... arguments) {
            if (GraphStore* store = ref.get())
                operation(*store, std::forward<decltype(arguments)>(arguments)...);
        };
    }

private:
    GraphStore::WeakRef ref_;
};

}  // namespace fw
