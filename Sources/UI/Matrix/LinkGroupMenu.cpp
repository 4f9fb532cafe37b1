// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Matrix/LinkGroupMenu.hpp"

#include <QMenu>

#include "App/PatchRuntime/GraphStore.hpp"
#include "Foundation/Localization.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/PatchView/PatchSnapshot.hpp"

namespace fw::Matrix {

// Builds the link-group items as plain data, which addLinkGroupMenu() then turns into Qt actions.
// Texts and the tick come from the patch snapshot, while the actions change the store when
// triggered. They copy the ids they need and hold the store by reference, so the store must
// outlive the menu but the snapshot need not.
LinkGroupMenu linkGroupMenu(GraphStore& store, const PatchSnapshot& patch, LinkGroup::Kind kind,
                            const std::string& uid, std::function<void(const UUID&, const std::string&)> rename) {
    LinkGroupMenu menu;
    const LinkGroup* current = patch.groupOf(uid);
    // The store looks groups and endpoints up by id, so an action on something gone meanwhile does nothing.
    for (const auto& group : patch.linkGroups) {
        if (group.kind != kind) continue;
        const bool mine = current && current->id == group.id;
        menu.join.push_back({(mine ? "✓ " : "") + group.name,
                             [&store, id = group.id, uid] { store.addToLinkGroup(id, uid); }});
    }
    // Must be read before "Neue Gruppe …" is added, while a filled list still means that groups
    // exist.
    menu.dividerBeforeNew = !menu.join.empty();
    menu.join.push_back({localized("Neue Gruppe …"), [&store, kind, uid, rename = std::move(rename)] {
                             const UUID id = store.createLinkGroup(kind, std::nullopt, {});
                             store.addToLinkGroup(id, uid);
                             std::string name;
                             // The group was created without a name, so the one the store now
                             // holds for it is read back.
                             for (const auto& group : store.linkGroups())
                                 if (group.id == id) name = group.name;
                             if (rename) rename(id, name);
                         }});
    if (current)
        menu.leave = LinkGroupMenu::Item{localizedFormat("Aus Gruppe „%s“ entfernen", current->name),
                                         [&store, uid] { store.removeFromLinkGroup(uid); }};
    return menu;
}

void addLinkGroupMenu(QMenu& menu, const LinkGroupMenu& items) {
    QMenu* join = menu.addMenu(uiText("Zu Gruppe hinzufügen"));
    for (std::size_t i = 0; i < items.join.size(); ++i) {
        // "Neue Gruppe …" is the last item: with two groups the list has three, and the separator
        // goes in before index 2.
        if (items.dividerBeforeNew && i + 1 == items.join.size()) join->addSeparator();
        // The action is copied into the connection, so `items` may be gone before the user clicks;
        // the connection ends with the submenu.
        QObject::connect(join->addAction(qs(items.join[i].text)), &QAction::triggered, join,
                         [action = items.join[i].action] { action(); });
    }
    if (items.leave)
        QObject::connect(menu.addAction(qs(items.leave->text)), &QAction::triggered, &menu,
                         [action = items.leave->action] { action(); });
}

}  // namespace fw::Matrix
