// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Matrix/MatrixMenu.hpp"

#include <QMenu>

#include "UI/Foundation/QtText.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw::Matrix {
namespace {

// Handles menus as plain data: it builds entries, lists their texts, finds or runs one by its path
// of texts, and turns the whole into a QMenu. Listing and conversion recurse into submenus, so
// both follow whatever depth the menu has. Running an item goes through the same lookup as finding
// it, and a QMenu action calls the same stored function, so an item has one effect whichever way
// it is triggered.
void collect(const Menu& menu, const std::string& indent, std::vector<std::string>& out) {
    for (const auto& entry : menu) {
        out.push_back(indent + (entry.kind == MenuEntry::Kind::divider ? "—" : entry.text));
        if (entry.kind == MenuEntry::Kind::submenu) collect(entry.entries, indent + "  ", out);
    }
}

void fill(QMenu& into, const Menu& menu) {
    for (const auto& entry : menu) {
        switch (entry.kind) {
        case MenuEntry::Kind::divider: into.addSeparator(); break;
        case MenuEntry::Kind::submenu: fill(*into.addMenu(qs(entry.text)), entry.entries); break;
        case MenuEntry::Kind::item: {
            QAction* action = into.addAction(qs(entry.text));
            if (entry.destructive) action->setProperty("destructive", true);
            // The callback is copied into the connection, so the QMenu keeps working after the
            // plain menu it was built from is gone. An item without a callback does nothing.
            QObject::connect(action, &QAction::triggered, &into, [run = entry.action] {
                if (run) run();
            });
            break;
        }
        }
    }
}

}  // namespace

MenuEntry MenuEntry::item(std::string text, std::function<void()> action, bool destructive) {
    return {.kind = Kind::item, .text = std::move(text), .action = std::move(action), .entries = {}, .destructive = destructive};
}

MenuEntry MenuEntry::submenu(std::string text, std::vector<MenuEntry> entries) {
    return {.kind = Kind::submenu, .text = std::move(text), .action = {}, .entries = std::move(entries), .destructive = false};
}

MenuEntry MenuEntry::divider() { return {.kind = Kind::divider, .text = {}, .action = {}, .entries = {}, .destructive = false}; }

std::vector<std::string> texts(const Menu& menu) {
    std::vector<std::string> out;
    collect(menu, "", out);
    return out;
}

// Each text picks the first entry so titled at its level, dividers aside, and the search then goes
// down into that entry's own entries. An empty path gives null. The result points into `menu` and
// is valid as long as that is unchanged.
const MenuEntry* find(const Menu& menu, const std::vector<std::string>& path) {
    const Menu* level = &menu;
    const MenuEntry* found = nullptr;
    for (const auto& text : path) {
        found = nullptr;
        for (const auto& entry : *level)
            if (entry.kind != MenuEntry::Kind::divider && entry.text == text) {
                found = &entry;
                break;
            }
        if (!found) return nullptr;
        level = &found->entries;
    }
    return found;
}

bool run(const Menu& menu, const std::vector<std::string>& path) {
    const MenuEntry* entry = find(menu, path);
    // A submenu, or an item without a function, counts as not run even though the lookup found it.
    if (!entry || entry->kind != MenuEntry::Kind::item || !entry->action) return false;
    entry->action();
    return true;
}

std::unique_ptr<QMenu> makeQMenu(const Menu& menu) {
    auto result = std::make_unique<QMenu>();
    fill(*result, menu);
    return result;
}

}  // namespace fw::Matrix
