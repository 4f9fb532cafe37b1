// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <utility>

namespace fw {

/// The scene items of one kind, by key: each pass names the keys it shows; an item is made when its key
/// comes, updated on every pass, and retired when its key goes. What retiring means (hiding now,
/// deleting at the next turn) is the owner's. The items themselves belong to the scene.
template <typename Key, typename Item>
class SceneItems {
public:
    explicit SceneItems(std::function<void(Item&)> retire) : retire_(std::move(retire)) {}

    /// Keeps the items of `keys` only: retires the others, then, in the order of `keys`, makes each
    /// missing item with `make(key)` and hands every one to `update(key, item)`.
    template <typename Keys, typename Make, typename Update>
    void reconcile(const Keys& keys, Make&& make, Update&& update) {
        retain(keys);
        for (const auto& key : keys) update(key, obtain(key, make));
    }

    /// Retires the items whose key `keep` lacks (a set or a sequence of keys).
    template <typename Keep>
    void retain(const Keep& keep) {
        for (auto it = items_.begin(); it != items_.end();) {
            if (keeps(keep, it->first)) {
                ++it;
            } else {
                retire_(it->second);
                it = items_.erase(it);
            }
        }
    }

    /// The item under `key`, made with `make(key)` when there is none.
    template <typename Make>
    Item& obtain(const Key& key, Make&& make) {
        auto found = items_.find(key);
        if (found == items_.end()) found = items_.emplace(key, make(key)).first;
        return found->second;
    }

    /// The item under `key`, or null.
    const Item* find(const Key& key) const {
        const auto found = items_.find(key);
        return found == items_.end() ? nullptr : &found->second;
    }

    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    template <typename Keep>
    static bool keeps(const Keep& keep, const Key& key) {
        if constexpr (requires { keep.contains(key); })
            return keep.contains(key);
        else
            return std::find(std::begin(keep), std::end(keep), key) != std::end(keep);
    }

    std::map<Key, Item> items_;
    std::function<void(Item&)> retire_;
};

}  // namespace fw
