// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QMenu;

namespace fw {

/// One entry of the cards' tint or symbol menu section: what choosing it sets (none: "Automatisch"),
/// its text (with "✓ " before the one in use) and, in the symbol section, its symbol.
struct ChoiceMenuEntry {
    std::optional<std::string> key;
    std::string title;
    std::optional<std::string> symbol;

    friend bool operator==(const ChoiceMenuEntry&, const ChoiceMenuEntry&) = default;
};

using ChoiceHandler = std::function<void(const std::optional<std::string>&)>;

/// The tint section "Icon-Farbe": "Automatisch", then every card tint by label; text only.
std::vector<ChoiceMenuEntry> tintMenuEntries(const std::optional<std::string>& current);
/// The symbol section "Symbol": "Automatisch", then every device icon option with its symbol.
std::vector<ChoiceMenuEntry> iconMenuEntries(const std::optional<std::string>& current);

/// Adds the tint section to a card's context menu; a choice calls `onSelect` with its key (none for
/// "Automatisch"). Thread: GUI thread.
void addTintMenuItems(QMenu& menu, const std::optional<std::string>& current, ChoiceHandler onSelect);
/// Adds the symbol section the same way.
void addIconMenuItems(QMenu& menu, const std::optional<std::string>& current, ChoiceHandler onSelect);

}  // namespace fw
