// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "App/PatchModel/LinkGroup.hpp"
#include "App/PatchModel/PatchEndpoint.hpp"

namespace fw {

/// One entry of a menu-bar patch row's list: a single endpoint, or a link group with the members the
/// list holds.
struct MenuBarItem {
    /// Set for a group.
    std::optional<LinkGroup> group;
    /// The single endpoint, or the group's members in list order.
    std::vector<PatchEndpoint> endpoints;

    bool isGroup() const noexcept { return group.has_value(); }
    /// The endpoint's uid; "group-" + the group's id for a group.
    std::string id() const;

    friend bool operator==(const MenuBarItem&, const MenuBarItem&) = default;
};

/// The list's entries in endpoint order: an endpoint in a group of `kind` brings the whole group (its
/// members from anywhere in the list, in list order) where its first member stands, and nothing
/// after that; groups of the other kind, members missing from the list and groups without members
/// in the list leave no trace. Thread: any.
std::vector<MenuBarItem> menuBarItems(const std::vector<PatchEndpoint>& endpoints,
                                      const std::vector<LinkGroup>& groups, LinkGroup::Kind kind);

}  // namespace fw
