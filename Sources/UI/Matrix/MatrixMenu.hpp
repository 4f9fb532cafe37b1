// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QMenu;

/// A context menu of the matrix as plain data: what it lists, in order, and what each item does. The
/// rules build it from the store as it is when the menu opens; the view turns it into a QMenu.
/// Thread: main queue.
namespace fw::Matrix {

struct MenuEntry {
    enum class Kind { item, submenu, divider };
    Kind kind = Kind::item;
    std::string text;
    std::function<void()> action;
    std::vector<MenuEntry> entries;
    bool destructive = false;

    static MenuEntry item(std::string text, std::function<void()> action, bool destructive = false);
    static MenuEntry submenu(std::string text, std::vector<MenuEntry> entries);
    static MenuEntry divider();
};
using Menu = std::vector<MenuEntry>;

/// The texts of a menu, a submenu's items indented under it ("  "), a divider as "—".
std::vector<std::string> texts(const Menu& menu);
/// The item reached by texts (a submenu's title, then its item); null when there is none.
const MenuEntry* find(const Menu& menu, const std::vector<std::string>& path);
/// Runs the item reached by `path`; false when there is none.
bool run(const Menu& menu, const std::vector<std::string>& path);

/// The menu as a QMenu (destructive items in the alert colour).
std::unique_ptr<QMenu> makeQMenu(const Menu& menu);

}  // namespace fw::Matrix
