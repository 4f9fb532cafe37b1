// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <optional>
#include <string>

namespace fw {

/// Renaming a name in place: a double click opens the field with a draft, Return stores the draft,
/// Escape closes the field storing nothing. Whether the field losing the keyboard stores the draft
/// (a chain's name) or leaves the field open (a lane's name) is the owner's choice.
class RenameDraft {
public:
    enum class FocusLoss { commits, keepsEditing };

    explicit RenameDraft(FocusLoss focusLoss) : focusLoss_(focusLoss) {}

    bool isRenaming() const noexcept { return renaming_; }
    const std::string& draft() const noexcept { return draft_; }
    void setDraft(std::string text) { draft_ = std::move(text); }

    void begin(std::string seed);
    /// Return: the text to store (the owner's store trims and ignores blanks); none when not renaming.
    std::optional<std::string> commit();
    /// Escape: stores nothing; the draft stays until the next begin.
    void cancel();
    /// The field lost the keyboard: stores like Return when the owner says so.
    std::optional<std::string> focusLost();

private:
    FocusLoss focusLoss_;
    bool renaming_ = false;
    std::string draft_;
};

}  // namespace fw
