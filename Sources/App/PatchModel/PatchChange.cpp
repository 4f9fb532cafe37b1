// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/PatchModel/PatchChange.hpp"

namespace fw {

// Folds the steps of one edit into a net result for each item. Each step first checks what earlier
// steps recorded, so the order of the calls matters.
template <typename Key>
void PatchChange::Items<Key>::add(const Key& key) {
    if (removed.erase(key) > 0)
        updated.insert(key);
    else
        added.insert(key);
}

template <typename Key>
void PatchChange::Items<Key>::remove(const Key& key) {
    // An item added within this edit leaves no trace.
    if (added.erase(key) > 0) return;
    updated.erase(key);
    moved.erase(key);
    removed.insert(key);
}

template <typename Key>
void PatchChange::Items<Key>::update(const Key& key) {
    // An added item is new as a whole, so editing it records nothing more.
    if (!added.contains(key)) updated.insert(key);
}

template <typename Key>
void PatchChange::Items<Key>::move(const Key& key) {
    if (!added.contains(key)) moved.insert(key);
}

// The member definitions are visible only here, so a further key type needs its own instantiation.
template struct PatchChange::Items<std::string>;
template struct PatchChange::Items<UUID>;

PatchChange PatchChange::of(std::initializer_list<Property> properties) {
    PatchChange change;
    for (const Property property : properties) change.mark(property);
    return change;
}

}  // namespace fw
