// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "UI/Matrix/MatrixMenu.hpp"
#include "UI/Matrix/MatrixModel.hpp"

namespace fw {
class GraphStore;
}

/// What the matrix's heads do without a screen: the menus of a line, a column, a source group's bar and
/// an output group's card; the reordering by dropping one head on another; the collapsed group's
/// crosspoints; the output-group strip's cards. They read the patch as a snapshot shows it; every action
/// goes through the store, which looks its target up by id, so a menu kept open while its element goes
/// changes nothing.
/// Thread: main queue.
namespace fw::Matrix {

/// Opens the link-group rename question for a group, starting with a text.
using RenameGroup = std::function<void(const UUID&, const std::string&)>;

/// The name a line shows on chips, as its head's card shows it: a source's own name, else the name the
/// system gives its device or program, else its uid (a program) or "Nicht angeschlossen"; a bus's first
/// member's name when it has one of those, else the chain's name.
std::string rowDisplayName(const Row& row);

/// A bus line's head: its first member's card, counting the further members, beside the chain's filter
/// tag; a chain no source feeds shows its own card instead, faded, with a note that it has no source.
struct BusHead {
    UUID chainID;
    /// The first member, whose card heads the line; none without members.
    std::optional<PatchEndpoint> member;
    /// "+N" for the members after the first; empty with fewer than two.
    std::string badge;
    /// "Keine Quelle zugeordnet" without members, else empty.
    std::string note;
    /// At least one member is enabled, connected and not muted: the tag is drawn in full colour.
    bool live = false;
    /// The filter tag: the chain's name, "%lld Effekte", its gain; the gain greyed while the chain is off.
    std::string name;
    std::string effects;
    std::string gain;
    bool enabled = true;
    /// The member card's width; the tag stands 6 to its right and is 108 wide.
    double memberWidth = 0;

    friend bool operator==(const BusHead&, const BusHead&) = default;
};
inline constexpr double filterTagWidth = 108;
inline constexpr double busHeadGap = 6;
BusHead busHead(const PatchSnapshot& patch, const Row& row, bool minimal);

/// A line head dropped on a source line's head: the dragged source takes the target's place. False
/// (nothing moved) for a bus target or a dropped element that is no source of the patch.
bool reorderRow(GraphStore& store, const PatchSnapshot& patch, const ElementRef& dropped, const Row& target);
/// An output head dropped on another output's head: the dragged output lands before it. False for a
/// dropped element that is no output, or the target itself.
bool reorderColumn(GraphStore& store, const ElementRef& dropped, const Column& target);

/// A source line's menu ("Filter" submenu, mute, on/off, link groups) or a bus line's.
Menu rowMenu(GraphStore& store, const PatchSnapshot& patch, const Row& row, const InspectorLink& inspector,
             RenameGroup rename);
/// An output column's menu: mute, on/off, link groups.
Menu columnMenu(GraphStore& store, const PatchSnapshot& patch, const PatchEndpoint& sink, RenameGroup rename);

/// A collapsed source group's crosspoint with one column: its members' routes there, in line order.
struct Aggregate {
    std::vector<RouteConfig> routes;
    /// "1 Route", "3 Routen", or "—".
    std::string countText() const;
    /// Each route's fader position in percent, joined by " · "; empty without routes.
    std::string gainsText() const;
};
Aggregate aggregate(const PatchSnapshot& patch, const std::vector<Row>& members, const Column& col);
/// One click on it: decided by the first member, connects or cuts the whole group. Nothing without members.
void toggleAggregate(GraphStore& store, const PatchSnapshot& patch, const std::vector<Row>& members,
                     const Column& col, const InspectorLink& inspector);

/// Folds or unfolds a source group's lines (not saved).
void toggleCollapsed(GraphStore& store, const PatchSnapshot& patch, const UUID& group);
/// A source group's bar menu: rename, mute, 100 %, dissolve.
Menu groupBarMenu(GraphStore& store, const LinkGroup& group, RenameGroup rename);

/// The output-group strip: the patch's output groups in store order.
std::vector<LinkGroup> outputGroups(const PatchSnapshot& patch);
/// One card of the strip.
struct GroupCard {
    LinkGroup group;
    /// Members in the store's order of its endpoints of the group's kind; uids it lacks are skipped.
    std::vector<PatchEndpoint> members;
    /// Not muted and at least one member enabled and connected.
    bool live = false;
    std::string gainText;
    /// "GRUPPE · AUSGÄNGE" or "GRUPPE · QUELLEN".
    std::string tag;
    std::string muteHelp;

    friend bool operator==(const GroupCard&, const GroupCard&) = default;
};
GroupCard groupCard(const PatchSnapshot& patch, const LinkGroup& group);
/// The card's menu: rename, mute, 100 %, "Mitglied entfernen" (with members), dissolve.
Menu groupCardMenu(GraphStore& store, const GroupCard& card, RenameGroup rename);

}  // namespace fw::Matrix
