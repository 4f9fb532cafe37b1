// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Graph/Pane/GraphCardMenus.hpp"

#include <QMenu>

#include "App/PatchRuntime/GraphStore.hpp"
#include "Foundation/Localization.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/GraphWindow/GraphWindowRules.hpp"
#include "UI/PatchView/PatchViewFeed.hpp"
#include "UI/Symbols/Symbols.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw::GraphCardMenus {
namespace {

// Builds the menus of source and output cards as plain data and then turns them into Qt menus.
// sourceMenu and outputMenu put together the submenus for filter, group and sample rate; fill
// makes a QMenu of each and ties its actions to the entries. The entries change the patch through
// the feed's store, which they hold by reference, so the store must outlive the menu. Ids and uids
// are captured by value, so an entry does not depend on the snapshot it was built from.
std::string marked(bool mark, const std::string& name) { return mark ? "✓ " + name : name; }

Submenu groupMenu(PatchViewFeed& feed, const PatchEndpoint& endpoint, LinkGroup::Kind kind, const std::string& title) {
    GraphStore& store = feed.store();
    Submenu menu{localized("Gruppe"), {}};
    // Null when the endpoint is in no group; then no group is marked and the entry for leaving one
    // is not added.
    const LinkGroup* current = feed.snapshot().groupOf(endpoint.uid);
    for (const auto& group : feed.snapshot().linkGroups) {
        // Sources and outputs have separate groups, so only those of the card's own kind are
        // offered.
        if (group.kind != kind) continue;
        menu.entries.push_back({.text = marked(current && current->id == group.id, group.name),
                                .action = [&store, id = group.id, uid = endpoint.uid] { store.addToLinkGroup(id, uid); }});
    }
    // Named as the card the user clicked: a device's own name stands there when the patch gives none.
    const std::string named = !title.empty() ? title : localized(kind == LinkGroup::Kind::source ? "Quelle" : "Ausgang");
    menu.entries.push_back({.text = localizedFormat("Neue Gruppe mit %s …", named),
                            .action = [&store, kind, uid = endpoint.uid] {
                                // The new group starts with this endpoint as its only listed
                                // member.
                                store.createLinkGroup(kind, std::nullopt, {uid});
                            }});
    if (current)
        menu.entries.push_back({.text = localized("Aus Gruppe entfernen"),
                                .separatorBefore = true,
                                .destructive = true,
                                .action = [&store, uid = endpoint.uid] { store.removeFromLinkGroup(uid); }});
    return menu;
}

std::optional<Submenu> sampleRateMenu(PatchViewFeed& feed, const PatchEndpoint& endpoint) {
    // Only a device has a sample rate to set; for other endpoints the empty result tells the
    // caller to leave the submenu out.
    if (endpoint.kind != PatchEndpoint::Kind::device) return std::nullopt;
    GraphStore& store = feed.store();
    // The rates a device offers are asked of the device itself when the menu opens.
    const auto rates = store.availableSampleRates(endpoint.uid);
    // Without any rates the submenu is left out, so the user does not open an empty one.
    if (rates.empty()) return std::nullopt;
    const PatchSnapshot& patch = feed.snapshot();
    // Source and output cards both come through here, so the uid is looked up among the inputs
    // first and then among the outputs.
    const AudioDevice* device = patch.inputDevice(endpoint.uid);
    if (!device) device = patch.outputDevice(endpoint.uid);
    // 0 stands for a rate that is not known, when the patch lists the device on neither side.
    const double current = device ? device->sampleRate : 0;
    Submenu menu{localized("Sample-Rate"), {}};
    for (const auto& item : GraphWindow::sampleRateItems(rates, current))
        menu.entries.push_back({.text = marked(item.current, item.text),
                                .action = [&store, uid = endpoint.uid, rate = item.rate] {
                                    store.setDeviceSampleRate(uid, rate);
                                }});
    return menu;
}

}  // namespace

Menu sourceMenu(PatchViewFeed& feed, const PatchEndpoint& source, bool member, const std::string& title) {
    GraphStore& store = feed.store();
    Menu menu;
    // For a member the filter choice is left out; the group and sample rate submenus are the same
    // as for other sources.
    if (!member) {
        Submenu filter{localized("Filter"), {}};
        // Marked when the source has no chain. Choosing it only clears the assignment; it makes no
        // route to an output.
        filter.entries.push_back({.text = marked(!source.chainID, localized("Direkt (ohne Filter)")),
                                  .action = [&store, uid = source.uid] { store.setSourceChain(uid, std::nullopt); }});
        for (const auto& chain : feed.snapshot().chains)
            filter.entries.push_back({.text = marked(source.chainID == chain.id, chain.name),
                                      .action = [&store, uid = source.uid, id = chain.id] { store.setSourceChain(uid, id); }});
        menu.push_back(std::move(filter));
    }
    menu.push_back(groupMenu(feed, source, LinkGroup::Kind::source, title));
    if (auto rates = sampleRateMenu(feed, source)) menu.push_back(std::move(*rates));
    return menu;
}

Menu outputMenu(PatchViewFeed& feed, const PatchEndpoint& sink, const std::string& title) {
    Menu menu{groupMenu(feed, sink, LinkGroup::Kind::sink, title)};
    if (auto rates = sampleRateMenu(feed, sink)) menu.push_back(std::move(*rates));
    return menu;
}

void fill(QMenu& menu, const Menu& submenus) {
    // An entry's "&" is text, not the mark of a keyboard shortcut.
    const auto label = [](const std::string& text) { return qs(text).replace(QStringLiteral("&"), QStringLiteral("&&")); };
    for (const auto& submenu : submenus) {
        // The new submenu belongs to the menu passed in and is deleted with it.
        QMenu* sub = menu.addMenu(label(submenu.title));
        for (const auto& entry : submenu.entries) {
            // The separator has to be added before the action, as Qt appends both in the order of
            // the calls.
            if (entry.separatorBefore) sub->addSeparator();
            QAction* action = sub->addAction(label(entry.text));
            if (entry.destructive) action->setIcon(Symbols::icon("trash", Color::fwAlert(), 14));
            // The action is copied into the handler, so the submenus passed in may be gone by the
            // time of the click. With the menu as context, the connection ends when the menu is
            // deleted. An entry without an action does nothing, where calling an empty
            // std::function would throw.
            QObject::connect(action, &QAction::triggered, &menu, [run = entry.action] { if (run) run(); });
        }
    }
}

}  // namespace fw::GraphCardMenus
