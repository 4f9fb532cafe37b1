// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Matrix/MatrixHeadRules.hpp"

#include <algorithm>
#include <cmath>

#include "App/PatchRuntime/GraphStore.hpp"
#include "Foundation/Localization.hpp"
#include "UI/Matrix/LinkGroupMenu.hpp"
#include "UI/Matrix/MatrixGain.hpp"
#include "UI/Matrix/MatrixLayout.hpp"
#include "UI/SceneKit/Cards/GainText.hpp"

namespace fw::Matrix {
namespace {

// Builds the menus, head and card values and crosspoint summaries of the matrix from a
// PatchSnapshot, and turns clicks and drops into GraphStore calls. Reading and writing are kept
// apart: the snapshot settles texts and check marks when a menu is built, while the actions
// written here hold a reference to the store and copies of ids, and run later. The store must
// therefore outlive the menus. rowMenu and columnMenu look their element up in the snapshot first
// and fall back on the caller's copy. An output group's card extends the menu of the group bar, so
// the two depend on the same order of entries.
std::string nameOf(const PatchEndpoint& endpoint) { return endpoint.displayName.value_or(endpoint.uid); }

std::string checked(bool on, const std::string& text) { return (on ? "✓ " : "") + text; }

// linkGroupMenu decides what can be joined or left; this only lays the result out. The leave entry
// is optional and is dropped when there is nothing to leave.
void appendLinkGroupItems(Menu& menu, GraphStore& store, const PatchSnapshot& patch, LinkGroup::Kind kind,
                          const std::string& uid, RenameGroup rename) {
    const auto items = linkGroupMenu(store, patch, kind, uid, std::move(rename));
    Menu join;
    for (std::size_t i = 0; i < items.join.size(); ++i) {
        // Matches the last entry only: with three entries the divider falls between the second and
        // the third.
        if (items.dividerBeforeNew && i + 1 == items.join.size()) join.push_back(MenuEntry::divider());
        join.push_back(MenuEntry::item(items.join[i].text, items.join[i].action));
    }
    menu.push_back(MenuEntry::submenu(localized("Zu Gruppe hinzufügen"), std::move(join)));
    if (items.leave) menu.push_back(MenuEntry::item(items.leave->text, items.leave->action));
}

Menu sourceMenu(GraphStore& store, const PatchSnapshot& patch, const PatchEndpoint& source, RenameGroup rename) {
    const std::string uid = source.uid;
    Menu filter;
    // An unset chainID ticks this entry and equals no chain's id below, so the direct path and a
    // filter are never ticked together.
    filter.push_back(MenuEntry::item(checked(!source.chainID, localized("Direkt (ohne Filter)")),
                                     [&store, uid] { store.setSourceChain(uid, std::nullopt); }));
    for (const auto& chain : patch.chains)
        filter.push_back(MenuEntry::item(checked(source.chainID == chain.id, chain.name),
                                         [&store, uid, id = chain.id] { store.setSourceChain(uid, id); }));
    filter.push_back(MenuEntry::divider());
    // The last chain is taken to be the one just added, so this relies on addChain appending it
    // before it returns. The test keeps back() from running on an empty list.
    filter.push_back(MenuEntry::item(localized("Neuen Filter anlegen"), [&store, uid] {
        store.addChain();
        if (!store.chains().empty()) store.setSourceChain(uid, store.chains().back().id);
    }));
    Menu menu;
    menu.push_back(MenuEntry::submenu(localized("Filter"), std::move(filter)));
    menu.push_back(MenuEntry::item(localized(source.muted ? "Ton an" : "Stummschalten"),
                                   [&store, uid] { store.toggleSourceMuted(uid); }));
    menu.push_back(MenuEntry::item(localized(source.enabled ? "Quelle ausschalten" : "Quelle einschalten"),
                                   [&store, uid] { store.toggleSourceEnabled(uid); }));
    menu.push_back(MenuEntry::divider());
    appendLinkGroupItems(menu, store, patch, LinkGroup::Kind::source, uid, std::move(rename));
    return menu;
}

Menu chainMenu(GraphStore& store, const PatchSnapshot& patch, const UUID& chainID, const InspectorLink& inspector) {
    const PatchSnapshot::Chain* chain = patch.chain(chainID);
    // A chain the snapshot lacks counts as enabled, so the entry then offers the bypass.
    const bool enabled = !chain || chain->enabled;
    Menu members;
    // Members are gathered from the patch's sources, not from the line, so they follow the patch's
    // order. Without any, the submenu is still there but empty.
    for (const auto& source : patch.sources) {
        if (source.chainID != chainID) continue;
        const std::string uid = source.uid;
        members.push_back(MenuEntry::submenu(
            nameOf(source),
            {MenuEntry::item(localized("Einstellungen …"),
                             [open = inspector.open, uid] {
                                 // open is copied into the action because the menu can outlive the
                                 // inspector reference; it may be unset, hence the test.
                                 if (open) open(ElementRef::source(uid));
                             }),
             MenuEntry::item(localized(source.muted ? "Ton an" : "Stummschalten"),
                             [&store, uid] { store.toggleSourceMuted(uid); }),
             MenuEntry::item(localized(source.enabled ? "Quelle ausschalten" : "Quelle einschalten"),
                             [&store, uid] { store.toggleSourceEnabled(uid); }),
             MenuEntry::divider(),
             MenuEntry::item(localized("Aus dem Bus lösen"), [&store, uid] { store.setSourceChain(uid, std::nullopt); })}));
    }
    return {MenuEntry::item(localized("Filter öffnen …"),
                            [open = inspector.open, chainID] {
                                if (open) open(ElementRef::chain(chainID));
                            }),
            MenuEntry::item(localized(enabled ? "Filter umgehen (Bypass)" : "Filter aktivieren"),
                            [&store, chainID] { store.toggleChainEnabled(chainID); }),
            MenuEntry::submenu(localized("Quellen im Bus"), std::move(members))};
}

}  // namespace

// A source without a display name falls back on its uid, but a bus never shows a uid: if its first
// member has no display name, the chain's name is used.
std::string rowDisplayName(const Row& row) {
    if (row.kind == Row::Kind::source) return nameOf(row.source);
    if (!row.members.empty() && row.members.front().displayName) return *row.members.front().displayName;
    return row.chain.name;
}

BusHead busHead(const PatchSnapshot& patch, const Row& row, bool minimal) {
    BusHead head;
    // The card and the tag share the normal card width: if that were 300, the member card would
    // get 300 - 6 - 108 = 186.
    head.memberWidth = sizes(minimal).cardWidth - busHeadGap - filterTagWidth;
    head.chainID = row.chain.id;
    head.name = row.chain.name;
    // The patch's chain wins over the line's copy, which may be older. If the patch lacks the
    // chain, the name from the line stays and the effect and gain texts are empty.
    if (const PatchSnapshot::Chain* chain = patch.chain(row.chain.id)) {
        head.name = chain->name;
        head.effects = localizedCount(static_cast<long long>(chain->slots.size()), "%lld Effekt", "%lld Effekte");
        head.gain = gainPercentText(chain->gain);
        head.enabled = chain->enabled;
    }
    // Returning here leaves member and badge empty and live false. The filter tag is already
    // filled in, so a chain without sources still shows it.
    if (row.members.empty()) {
        head.note = localized("Keine Quelle zugeordnet");
        return head;
    }
    head.member = row.members.front();
    // The first member has the card itself, so three members give "+2".
    if (row.members.size() > 1)
        head.badge = localizedFormat("+%lld", static_cast<long long>(row.members.size() - 1));
    head.live = std::any_of(row.members.begin(), row.members.end(),
                            [](const PatchEndpoint& m) { return m.enabled && m.connected && !m.muted; });
    return head;
}

// The store moves sources by index, and both indexes come from the snapshot, so it must match the
// store's order when this runs. If either uid is not found, nothing moves.
bool reorderRow(GraphStore& store, const PatchSnapshot& patch, const ElementRef& dropped, const Row& target) {
    if (target.kind != Row::Kind::source || !dropped.is(ElementRef::Kind::source)) return false;
    const auto from = patch.sourceIndex(dropped.uid);
    const auto to = patch.sourceIndex(target.source.uid);
    if (!from || !to) return false;
    store.moveSource(*from, *to);
    return true;
}

// Works by uid and so needs no snapshot; dropping a head on itself is turned down before the store
// is called.
bool reorderColumn(GraphStore& store, const ElementRef& dropped, const Column& target) {
    if (target.kind != Column::Kind::sink || !dropped.is(ElementRef::Kind::output)) return false;
    if (dropped.uid == target.sink.uid) return false;
    store.moveSink(dropped.uid, target.sink.uid);
    return true;
}

// A bus hands on only its chain id, since chainMenu looks the chain up itself. The rename callback
// goes unused there because a bus menu has no link group entries.
Menu rowMenu(GraphStore& store, const PatchSnapshot& patch, const Row& row, const InspectorLink& inspector,
             RenameGroup rename) {
    if (row.kind == Row::Kind::chain) return chainMenu(store, patch, row.chain.id, inspector);
    // Read from the patch now: the line may be older than the flags the menu shows.
    const PatchEndpoint* source = patch.source(row.source.uid);
    return sourceMenu(store, patch, source ? *source : row.source, std::move(rename));
}

Menu columnMenu(GraphStore& store, const PatchSnapshot& patch, const PatchEndpoint& sink, RenameGroup rename) {
    // The given sink may be older than the patch, so the patch's copy decides the texts. If the
    // patch no longer has the uid, the given one serves, and the menu can still be built.
    const PatchEndpoint* now = patch.sink(sink.uid);
    const PatchEndpoint& shown = now ? *now : sink;
    const std::string uid = sink.uid;
    Menu menu;
    // Sets the opposite of the state the menu showed instead of toggling: an entry reading
    // "Stummschalten" mutes even if the output was muted by other means while the menu stood open.
    menu.push_back(MenuEntry::item(localized(shown.muted ? "Ton an" : "Stummschalten"),
                                   [&store, uid, muted = shown.muted] { store.setSinkMuted(uid, !muted); }));
    menu.push_back(MenuEntry::item(localized(shown.enabled ? "Ausgang ausschalten" : "Ausgang einschalten"),
                                   [&store, uid] { store.toggleSinkEnabled(uid); }));
    menu.push_back(MenuEntry::divider());
    appendLinkGroupItems(menu, store, patch, LinkGroup::Kind::sink, uid, std::move(rename));
    return menu;
}

std::string Aggregate::countText() const {
    if (routes.empty()) return "—";
    return localizedFormat("%lld %s", static_cast<long long>(routes.size()),
                           localized(routes.size() == 1 ? "Route" : "Routen"));
}

// Shows the fader position from gainPosition, not the raw gain, rounded to the nearest percent:
// positions 0.5 and 0.746 give "50% · 75%". The separator is added only once there is text before
// it.
std::string Aggregate::gainsText() const {
    std::string text;
    for (const auto& r : routes) {
        if (!text.empty()) text += " · ";
        text += std::to_string(std::lround(gainPosition(r.gain) * 100)) + "%";
    }
    return text;
}

// Members without a route to the column are left out, so the routes keep the members' order but an
// index in one list does not match the other.
Aggregate aggregate(const PatchSnapshot& patch, const std::vector<Row>& members, const Column& col) {
    Aggregate result;
    for (const auto& member : members)
        if (auto r = route(patch, member, col)) result.routes.push_back(std::move(*r));
    return result;
}

void toggleAggregate(GraphStore& store, const PatchSnapshot& patch, const std::vector<Row>& members,
                     const Column& col, const InspectorLink& inspector) {
    // The store's route edits reach every member of the group: the first member decides for all.
    if (!members.empty()) toggle(store, patch, members.front(), col, inspector);
}

// erase returns how many entries it removed, so zero means the group was unfolded and is now
// added. The store receives the whole set, built from the snapshot, so an out-of-date snapshot
// would undo folds made since.
void toggleCollapsed(GraphStore& store, const PatchSnapshot& patch, const UUID& group) {
    auto collapsed = patch.collapsedLinkGroups;
    if (!collapsed.erase(group)) collapsed.insert(group);
    store.setCollapsedLinkGroups(std::move(collapsed));
}

// groupCardMenu inserts an entry by position, so the three entries before the divider must keep
// their number, or the index there has to change too. The rename question starts with the name as
// it was when the menu was built.
Menu groupBarMenu(GraphStore& store, const LinkGroup& group, RenameGroup rename) {
    const UUID id = group.id;
    return {MenuEntry::item(localized("Umbenennen …"),
                            [rename, id, name = group.name] {
                                if (rename) rename(id, name);
                            }),
            MenuEntry::item(localized(group.muted ? "Ton an" : "Stummschalten"),
                            [&store, id] { store.toggleLinkGroupMuted(id); }),
            MenuEntry::item(localized("Lautstärke auf 100 %"), [&store, id] { store.setLinkGroupGain(id, 1.0f); }),
            MenuEntry::divider(),
            MenuEntry::item(localized("Gruppe auflösen"), [&store, id] { store.removeLinkGroup(id); }, true)};
}

std::vector<LinkGroup> outputGroups(const PatchSnapshot& patch) {
    std::vector<LinkGroup> groups;
    for (const auto& group : patch.linkGroups)
        if (group.kind == LinkGroup::Kind::sink) groups.push_back(group);
    return groups;
}

GroupCard groupCard(const PatchSnapshot& patch, const LinkGroup& group) {
    GroupCard card{.group = group, .members = {}, .live = false, .gainText = gainPercentText(group.gain), .tag = {},
                   .muteHelp = {}};
    const bool sinks = group.kind == LinkGroup::Kind::sink;
    // Walks the patch's endpoints instead of memberUIDs, which gives the patch's order and drops
    // unknown uids: memberUIDs c, a, x with sinks a, b, c give a, c.
    for (const auto& endpoint : sinks ? patch.sinks : patch.sources)
        if (std::find(group.memberUIDs.begin(), group.memberUIDs.end(), endpoint.uid) != group.memberUIDs.end())
            card.members.push_back(endpoint);
    // Only the group's mute counts here; a member's own mute is not looked at, unlike in busHead.
    // A group without members is never live.
    card.live = !group.muted && std::any_of(card.members.begin(), card.members.end(),
                                            [](const auto& m) { return m.enabled && m.connected; });
    card.tag = localized(sinks ? "GRUPPE · AUSGÄNGE" : "GRUPPE · QUELLEN");
    card.muteHelp = localized(group.muted ? "Gruppe wieder hörbar machen" : "Ganze Gruppe stummschalten");
    return card;
}

Menu groupCardMenu(GraphStore& store, const GroupCard& card, RenameGroup rename) {
    Menu menu = groupBarMenu(store, card.group, std::move(rename));
    // Index 3 lies just behind the rename, mute and gain entries; after the insertion the divider
    // is at 4 and the dissolve entry at 5. Each action copies its member's uid, since the card may
    // be gone when it runs.
    if (!card.members.empty()) {
        Menu members;
        for (const auto& member : card.members)
            members.push_back(MenuEntry::item(nameOf(member), [&store, uid = member.uid] { store.removeFromLinkGroup(uid); }));
        // After the gain reset, before the divider.
        menu.insert(menu.begin() + 3, MenuEntry::submenu(localized("Mitglied entfernen"), std::move(members)));
    }
    return menu;
}

}  // namespace fw::Matrix
