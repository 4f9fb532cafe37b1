// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/PatchRuntime/GraphStore.hpp"

#include <algorithm>
#include <utility>

#include "App/PatchModel/GainTaper.hpp"
#include "App/Shell/AppSoundFeedback.hpp"
#include "Foundation/Localization.hpp"
#include "Foundation/TextCompare.hpp"

namespace fw {
namespace {

bool lists(const LinkGroup& group, const std::string& uid) {
    return std::find(group.memberUIDs.begin(), group.memberUIDs.end(), uid) != group.memberUIDs.end();
}

}  // namespace

void GraphStore::applyLinkGroups() {
    applySourceGains();
    if (engine_) engine_->applyMatrixRoutes(resolveRoutes());
    notifyMutation();
}

const LinkGroup* GraphStore::linkGroupWithID(const UUID& groupID) const {
    const auto found = std::find_if(linkGroups_.begin(), linkGroups_.end(),
                                    [&](const LinkGroup& g) { return g.id == groupID; });
    return found == linkGroups_.end() ? nullptr : &*found;
}

bool GraphStore::editLinkGroup(const UUID& groupID, const std::function<bool(LinkGroup&)>& edit) {
    const LinkGroup* found = linkGroupWithID(groupID);
    if (!found) return false;
    auto groups = linkGroups_;
    if (!edit(groups[static_cast<std::size_t>(found - linkGroups_.data())])) return false;
    setLinkGroups(std::move(groups));
    return true;
}

UUID GraphStore::createLinkGroup(LinkGroup::Kind kind, const std::optional<std::string>& name,
                                 const std::vector<std::string>& members) {
    const auto sameKind = std::count_if(linkGroups_.begin(), linkGroups_.end(),
                                        [&](const LinkGroup& g) { return g.kind == kind; });
    LinkGroup group{
        .name = name ? *name
                     : localizedFormat(
                           kind == LinkGroup::Kind::source ? "Quellen-Gruppe %lld" : "Ausgangs-Gruppe %lld",
                           static_cast<long long>(sameKind + 1)),
        .kind = kind,
    };
    const UUID id = group.id;
    auto groups = linkGroups_;
    groups.push_back(std::move(group));
    setLinkGroups(std::move(groups));
    for (const auto& uid : members) addToLinkGroup(id, uid);
    notifyMutation();
    return id;
}

void GraphStore::setLinkGroupGain(const UUID& groupID, float gain) {
    const float limited = GainTaper::limited(gain);
    const bool changed = editLinkGroup(groupID, [&](LinkGroup& g) {
        if (g.gain == limited) return false;
        g.gain = limited;
        return true;
    });
    if (!changed) return;
    services_.sounds.play(AppSoundFeedback::Event::volumeChanged);
    applyLinkGroups();
}

void GraphStore::setLinkGroupMuted(const UUID& groupID, bool muted) {
    const bool changed = editLinkGroup(groupID, [&](LinkGroup& g) {
        if (g.muted == muted) return false;
        g.muted = muted;
        return true;
    });
    if (changed) applyLinkGroups();
}

void GraphStore::toggleLinkGroupMuted(const UUID& groupID) {
    if (const LinkGroup* group = linkGroupWithID(groupID)) setLinkGroupMuted(groupID, !group->muted);
}

void GraphStore::addToLinkGroup(const UUID& groupID, const std::string& uid) {
    const LinkGroup* found = linkGroupWithID(groupID);
    if (!found) return;
    // The own device's sink carries the lanes; it never shares a fader with the outputs.
    const bool fits = found->kind == LinkGroup::Kind::source ? source(uid) != nullptr
                                                             : sink(uid) != nullptr && uid != ownDeviceUID();
    if (!fits || lists(*found, uid)) return;

    // A uid belongs to one group at most; the group it leaves stays, also when it is left empty.
    auto groups = linkGroups_;
    for (auto& g : groups) std::erase(g.memberUIDs, uid);
    const auto group = groups.begin() + (found - linkGroups_.data());
    group->memberUIDs.push_back(uid);
    const LinkGroup joined = *group;
    setLinkGroups(std::move(groups));
    syncGroupRoutes(joined);
    applyLinkGroups();
}

void GraphStore::removeFromLinkGroup(const std::string& uid) {
    auto groups = linkGroups_;
    const auto found =
        std::find_if(groups.begin(), groups.end(), [&](const LinkGroup& g) { return lists(g, uid); });
    if (found == groups.end()) return;
    std::erase(found->memberUIDs, uid);
    setLinkGroups(std::move(groups));
    applyLinkGroups();
}

void GraphStore::removeLinkGroup(const UUID& groupID) {
    auto groups = linkGroups_;
    if (std::erase_if(groups, [&](const LinkGroup& g) { return g.id == groupID; }) == 0) return;
    setLinkGroups(std::move(groups));
    applyLinkGroups();
}

void GraphStore::renameLinkGroup(const UUID& groupID, const std::string& name) {
    const std::string trimmed = trimmingWhitespace(name);
    if (trimmed.empty()) return;
    const bool changed = editLinkGroup(groupID, [&](LinkGroup& g) {
        if (g.name == trimmed) return false;
        g.name = trimmed;
        return true;
    });
    if (changed) notifyMutation();
}

void GraphStore::syncGroupRoutes(const LinkGroup& group) {
    if (group.kind != LinkGroup::Kind::source) return;
    const auto direct = [](const RouteConfig& r) { return r.fromSource && !r.fromChain && !r.fromPair; };

    // Every (sink, pair) a member's direct route reaches, in order of first appearance.
    std::vector<std::pair<std::string, int>> targets;
    for (const auto& r : routes_) {
        if (!direct(r) || !lists(group, *r.fromSource)) continue;
        std::pair target{r.toUID, r.toPair};
        if (std::find(targets.begin(), targets.end(), target) == targets.end())
            targets.push_back(std::move(target));
    }

    auto routes = routes_;
    for (const auto& member : group.memberUIDs) {
        for (const auto& [to, pair] : targets) {
            const bool present = std::any_of(routes.begin(), routes.end(), [&](const RouteConfig& r) {
                return direct(r) && *r.fromSource == member && r.toUID == to && r.toPair == pair;
            });
            if (!present) routes.push_back(RouteConfig{.fromSource = member, .toUID = to, .toPair = pair});
        }
    }
    if (routes.size() == routes_.size()) return;
    setRoutes(std::move(routes));
    if (engine_) engine_->applyMatrixRoutes(resolveRoutes());
}

}  // namespace fw
