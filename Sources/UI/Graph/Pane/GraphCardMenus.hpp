// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "App/PatchModel/PatchEndpoint.hpp"

class QMenu;

namespace fw {

class PatchViewFeed;

/// The context menus of the graph's source and output cards: which chain a source runs through
/// ("Filter"), which link group it belongs to ("Gruppe") and the device's sample rate. Each entry is one
/// store operation. Thread: main queue.
namespace GraphCardMenus {

struct Entry {
    std::string text;
    /// A line above the entry.
    bool separatorBefore = false;
    /// Drawn as removing something.
    bool destructive = false;
    std::function<void()> action;
};

struct Submenu {
    std::string title;
    std::vector<Entry> entries;
};

using Menu = std::vector<Submenu>;

/// "Filter" (direct or one of the chains; a group's member has none), "Gruppe", and "Sample-Rate" for a
/// device whose rate can be set. `title` is what the card shows, which a new group is named after.
Menu sourceMenu(PatchViewFeed& feed, const PatchEndpoint& source, bool member, const std::string& title);
/// "Gruppe" and "Sample-Rate".
Menu outputMenu(PatchViewFeed& feed, const PatchEndpoint& sink, const std::string& title);

void fill(QMenu& menu, const Menu& submenus);

}  // namespace GraphCardMenus
}  // namespace fw
