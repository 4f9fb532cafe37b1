// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Menus/TintAndIconMenus.hpp"

#include <QMenu>

#include "Foundation/Localization.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/Menus/DeviceIconOptions.hpp"
#include "UI/Symbols/Symbols.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

// Builds the tint and symbol sections in two steps: plain entry lists first, then menu actions
// made from them. Both lists start with the automatic entry, whose key is empty, and carry the
// mark for the current choice inside the title text. One shared routine turns either list into
// actions that call the handler with the entry's key.
std::string marked(const std::string& title, bool inUse) { return inUse ? "✓ " + title : title; }

ChoiceMenuEntry automatic(const std::optional<std::string>& current) {
    return {std::nullopt, marked(localized("Automatisch"), !current), std::nullopt};
}

void addSection(QMenu& menu, std::string_view header, const std::vector<ChoiceMenuEntry>& entries,
                const ChoiceHandler& onSelect) {
    menu.addSection(uiText(header));
    const QColor symbolColor = menu.palette().color(QPalette::WindowText);
    for (const ChoiceMenuEntry& entry : entries) {
        // The handler and the key are captured by value, because the entry list is a temporary
        // that is gone before the user can choose anything.
        QAction* action = menu.addAction(qs(entry.title), [onSelect, key = entry.key] { onSelect(key); });
        if (entry.symbol) action->setIcon(Symbols::icon(*entry.symbol, symbolColor));
    }
}

}  // namespace

std::vector<ChoiceMenuEntry> tintMenuEntries(const std::optional<std::string>& current) {
    std::vector<ChoiceMenuEntry> entries{automatic(current)};
    // An empty current equals no option key, so only the automatic entry is marked then. A current
    // key that is not among the options marks nothing at all.
    for (const CardTint::Option& option : CardTint::options())
        entries.push_back({option.key, marked(option.label, current == option.key), std::nullopt});
    return entries;
}

std::vector<ChoiceMenuEntry> iconMenuEntries(const std::optional<std::string>& current) {
    std::vector<ChoiceMenuEntry> entries{automatic(current)};
    // The symbol name serves twice, as the key handed to the handler and as the icon to draw.
    for (const DeviceIconOption& option : deviceIconOptions())
        entries.push_back({option.symbol, marked(option.label, current == option.symbol), option.symbol});
    return entries;
}

void addTintMenuItems(QMenu& menu, const std::optional<std::string>& current, ChoiceHandler onSelect) {
    addSection(menu, "Icon-Farbe", tintMenuEntries(current), onSelect);
}

void addIconMenuItems(QMenu& menu, const std::optional<std::string>& current, ChoiceHandler onSelect) {
    addSection(menu, "Symbol", iconMenuEntries(current), onSelect);
}

}  // namespace fw
