// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/MenuBar/MenuBarItems.hpp"

#include <algorithm>
#include <set>

namespace fw {
namespace {

// Folds a flat endpoint list into the entries a patch row shows, copying endpoints and groups into
// them. Each endpoint is matched to the first group of the wanted kind that lists its uid, and a
// set of group ids keeps a group from being added twice.
bool lists(const LinkGroup& group, const std::string& uid) {
    return std::find(group.memberUIDs.begin(), group.memberUIDs.end(), uid) != group.memberUIDs.end();
}

}  // namespace

std::string MenuBarItem::id() const {
    if (group) return "group-" + group->id.uuidString();
    return endpoints.empty() ? std::string() : endpoints.front().uid;
}

std::vector<MenuBarItem> menuBarItems(const std::vector<PatchEndpoint>& endpoints,
                                      const std::vector<LinkGroup>& groups, LinkGroup::Kind kind) {
    std::vector<MenuBarItem> items;
    std::set<UUID> emitted;
    for (const PatchEndpoint& endpoint : endpoints) {
        const auto group = std::find_if(groups.begin(), groups.end(), [&](const LinkGroup& g) {
            return g.kind == kind && lists(g, endpoint.uid);
        });
        if (group == groups.end()) {
            items.push_back({.endpoints = {endpoint}});
            continue;
        }
        // With endpoints a, b, c and a group of c and a, a brings the entry {a, c}, b stands
        // alone, and c finds the id taken and is skipped.
        if (!emitted.insert(group->id).second) continue;
        MenuBarItem item{.group = *group};
        for (const PatchEndpoint& member : endpoints)
            if (lists(*group, member.uid)) item.endpoints.push_back(member);
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace fw
