// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "Foundation/LoadNotices.hpp"

#include <algorithm>

namespace fw {

// Keeps at most one notice per key and fires changed only when the list really changed, so posting
// the same text again or withdrawing an unknown key stays silent.
LoadNotices& LoadNotices::shared() {
    static LoadNotices instance;
    return instance;
}

void LoadNotices::post(const std::string& key, const std::string& text) {
    // Replacing a text leaves the notice at its place in the list.
    const auto it = std::ranges::find(notices_, key, &Notice::key);
    if (it == notices_.end())
        notices_.push_back({key, text});
    else if (it->text == text)
        return;
    else
        it->text = text;
    changed();
}

void LoadNotices::withdraw(const std::string& key) {
    if (std::erase_if(notices_, [&](const Notice& notice) { return notice.key == key; }) > 0) changed();
}

void LoadNotices::dismiss() {
    if (notices_.empty()) return;
    notices_.clear();
    changed();
}

}  // namespace fw
