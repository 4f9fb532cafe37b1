// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SceneKit/Cards/RenameDraft.hpp"

namespace fw {

void RenameDraft::begin(std::string seed) {
    draft_ = std::move(seed);
    renaming_ = true;
}

std::optional<std::string> RenameDraft::commit() {
    // Closed before it is stored: storing redraws the card, and a field that then loses the keyboard
    // must not store a second time.
    if (!renaming_) return std::nullopt;
    renaming_ = false;
    return draft_;
}

void RenameDraft::cancel() {
    renaming_ = false;
}

std::optional<std::string> RenameDraft::focusLost() {
    if (focusLoss_ == FocusLoss::keepsEditing) return std::nullopt;
    return commit();
}

}  // namespace fw
