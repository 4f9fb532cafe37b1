// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "App/PatchModel/LinkGroup.hpp"

class QMenu;

namespace fw {
class GraphStore;
struct PatchSnapshot;
}

/// The items that end a matrix line's and an output column's menu: join one of the patch's link
/// groups of the endpoint's kind, make a new one around it, or leave the current one.
/// Thread: main queue.
namespace fw::Matrix {

struct LinkGroupMenu {
    struct Item {
        std::string text;
        std::function<void()> action;
    };
    /// "Zu Gruppe hinzufügen": one item per group of the kind ("✓ " marks the current one), then
    /// "Neue Gruppe …"; `dividerBeforeNew` when groups of the kind exist.
    std::vector<Item> join;
    bool dividerBeforeNew = false;
    /// "Aus Gruppe „…“ entfernen" while the endpoint has a group.
    std::optional<Item> leave;
};

/// The menu for the endpoint as the patch has it now. "Neue Gruppe …" makes a group without a name,
/// puts the endpoint in and hands the new group's id and name to `rename`, which asks for a name.
LinkGroupMenu linkGroupMenu(GraphStore& store, const PatchSnapshot& patch, LinkGroup::Kind kind,
                            const std::string& uid, std::function<void(const UUID&, const std::string&)> rename);
/// Adds the submenu and the leave item to a menu.
void addLinkGroupMenu(QMenu& menu, const LinkGroupMenu& items);

}  // namespace fw::Matrix
