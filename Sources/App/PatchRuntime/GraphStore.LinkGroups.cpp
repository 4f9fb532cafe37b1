// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/PatchRuntime/GraphStore.hpp"

#include <algorithm>

#include "App/PatchModel/GainTaper.hpp"
#include "App/Shell/AppSoundFeedback.hpp"
#include "Foundation/Localization.hpp"
#include "Foundation/TextCompare.hpp"

namespace fw {
namespace {

// Edits the document's link groups: creation, gain, mute, membership, name and removal. An edit
// works on a copy of the group list and hands the whole copy to setLinkGroups, so one that finds
// nothing to change drops its copy and leaves the document alone. Changes that can be heard then
// go through applyLinkGroups, which brings source gains and matrix routes up to date, while a
// rename only notifies. The gain takes the way through storeGain, which settles a running preview
// before it stores.
bool lists(const LinkGroup& group, const std::string& uid) {
    return std::find(group.memberUIDs.begin(), group.memberUIDs.end(), uid) != group.memberUIDs.end();
}

}  // namespace

// Everything is worked out from the document as it stands, so the new groups have to be stored
// before this is called. The notification goes out even when no engine runs.
void GraphStore::applyLinkGroups() {
    applySourceGains();
    if (run_.engine()) run_.engine()->applyMatrixRoutes(resolveRoutes());
    notifyMutation();
}

// The callback reports whether it changed the group; on false the copy is dropped and nothing is
// stored. True means stored only: applying or notifying is left to the caller.
bool GraphStore::editLinkGroup(const UUID& groupID, const std::function<bool(LinkGroup&)>& change) {
    const LinkGroup* found = document_.linkGroupWithID(groupID);
    if (!found) return false;
    auto groups = document_.linkGroups();
    // The distance of the found group from the start of the document's list is its index in the
    // copy: the third group gives 2.
    if (!change(groups[static_cast<std::size_t>(found - document_.linkGroups().data())])) return false;
    setLinkGroups(std::move(groups));
    return true;
}

UUID GraphStore::createLinkGroup(LinkGroup::Kind kind, const std::optional<std::string>& name,
                                 const std::vector<std::string>& members) {
    const auto scope = edit();
    // Only groups of the same kind are counted for the default name: with two source groups and
    // five output groups the next source group is number 3.
    const auto sameKind = std::count_if(document_.linkGroups().begin(), document_.linkGroups().end(),
                                        [&](const LinkGroup& g) { return g.kind == kind; });
    LinkGroup group{
        .name = name ? *name
                     : localizedFormat(
                           kind == LinkGroup::Kind::source ? "Quellen-Gruppe %lld" : "Ausgangs-Gruppe %lld",
                           static_cast<long long>(sameKind + 1)),
        .kind = kind,
    };
    // Read before the move below, which gives the group away.
    const UUID id = group.id;
    auto groups = document_.linkGroups();
    groups.push_back(std::move(group));
    setLinkGroups(std::move(groups));
    // The group must be stored by now, because addToLinkGroup looks it up by id. Going through it
    // applies the same checks here: a uid that does not fit the kind is skipped, and one from
    // another group moves over.
    for (const auto& uid : members) addToLinkGroup(id, uid);
    notifyMutation();
    return id;
}

void GraphStore::setLinkGroupGain(const UUID& groupID, float gain) {
    const auto scope = edit();
    const float limited = GainTaper::limited(gain);
    storeGain(
        {.of = Preview::Of::linkGroup, .id = groupID},
        [&] {
            return editLinkGroup(groupID, [&](LinkGroup& g) {
                // Compared after limiting, so a request beyond the limit counts as no change once
                // the limit is stored, and storeGain then plays no sound.
                if (g.gain == limited) return false;
                g.gain = limited;
                return true;
            });
        },
        [this] { applyLinkGroups(); });
}

void GraphStore::setLinkGroupMuted(const UUID& groupID, bool muted) {
    const auto scope = edit();
    const bool changed = editLinkGroup(groupID, [&](LinkGroup& g) {
        if (g.muted == muted) return false;
        g.muted = muted;
        return true;
    });
    if (changed) applyLinkGroups();
}

void GraphStore::toggleLinkGroupMuted(const UUID& groupID) {
    const auto scope = edit();
    if (const LinkGroup* group = document_.linkGroupWithID(groupID)) setLinkGroupMuted(groupID, !group->muted);
}

void GraphStore::addToLinkGroup(const UUID& groupID, const std::string& uid) {
    const auto scope = edit();
    const LinkGroup* found = document_.linkGroupWithID(groupID);
    if (!found) return;
    // The own device's sink carries the lanes; it never shares a fader with the outputs.
    const bool fits = found->kind == LinkGroup::Kind::source ? source(uid) != nullptr
                                                             : sink(uid) != nullptr && uid != ownDeviceUID();
    // A uid already in this group returns here and keeps its place in the member list.
    if (!fits || lists(*found, uid)) return;

    // A uid belongs to one group at most; the group it leaves stays, also when it is left empty.
    auto groups = document_.linkGroups();
    for (auto& g : groups) std::erase(g.memberUIDs, uid);
    // The found pointer still refers to the document's list, which stays as it was until
    // setLinkGroups, so its index also holds for the copy. Do not use it after that call.
    const auto group = groups.begin() + (found - document_.linkGroups().data());
    group->memberUIDs.push_back(uid);
    setLinkGroups(std::move(groups));
    applyLinkGroups();
}

void GraphStore::removeFromLinkGroup(const std::string& uid) {
    const auto scope = edit();
    auto groups = document_.linkGroups();
    // The first match is enough, since addToLinkGroup takes a uid out of the other groups before
    // it adds it.
    const auto found =
        std::find_if(groups.begin(), groups.end(), [&](const LinkGroup& g) { return lists(g, uid); });
    if (found == groups.end()) return;
    // Its own routes stay; what it heard of the group's cables goes with the group.
    std::erase(found->memberUIDs, uid);
    setLinkGroups(std::move(groups));
    applyLinkGroups();
}

void GraphStore::removeLinkGroup(const UUID& groupID) {
    const auto scope = edit();
    auto groups = document_.linkGroups();
    // An unknown id erases nothing, and the routes are not resolved again.
    if (std::erase_if(groups, [&](const LinkGroup& g) { return g.id == groupID; }) == 0) return;
    setLinkGroups(std::move(groups));
    applyLinkGroups();
}

void GraphStore::renameLinkGroup(const UUID& groupID, const std::string& name) {
    const auto scope = edit();
    // Trimmed before the check, so a name of blanks keeps the old one and "  Bass " is stored and
    // compared as "Bass".
    const std::string trimmed = trimmingWhitespace(name);
    if (trimmed.empty()) return;
    const bool changed = editLinkGroup(groupID, [&](LinkGroup& g) {
        if (g.name == trimmed) return false;
        g.name = trimmed;
        return true;
    });
    if (changed) notifyMutation();
}

}  // namespace fw
