// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <array>
#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "App/PatchModel/PatchChange.hpp"

namespace fw::test {

/// A change in one line, properties in their order: a list with items as "sinks{+phones -spk ~mic >hp}",
/// items named by id counted as "routes{+2 -1 ~1 >1}", controls as "outputControls{spk}".
inline std::string describe(const PatchChange& change) {
    using P = PatchChange::Property;
    // Indexed by the number of the property, so the names must stand in the order of
    // PatchChange::Property. A new property needs its name at the same place: too many names do
    // not compile, but too few leave a null pointer at the end.
    static constexpr std::array<const char*, PatchChange::propertyCount> names = {
        "name",        "sources",     "sinks",          "chains",
        "routes",      "linkGroups",  "collapsedLinkGroups", "outputGain",
        "outputMuted", "bypassed",    "iconName",       "colorKey",       "cardColumns",
        "inputs",      "outputs",     "availableProcesses", "outputControls",
        "inputControls", "hardwareDSPModels", "activeTapBundleIDs", "excludedSourceUIDs",
        "runningAppBundleIDs", "availableUnits", "airPlayStates", "running",
        "warning",     "sampleRateFixTarget", "errorMessage", "micDenied"};
    // Every item brings a leading space and substr(1) cuts the first: " +phones -spk" becomes
    // "{+phones -spk}". Empty text is returned early, as substr(1) would throw on it, and the
    // property name then stands without braces.
    const auto named = [](const PatchChange::Items<std::string>& items) {
        std::string text;
        for (const auto& uid : items.added) text += " +" + uid;
        for (const auto& uid : items.removed) text += " -" + uid;
        for (const auto& uid : items.updated) text += " ~" + uid;
        for (const auto& uid : items.moved) text += " >" + uid;
        return text.empty() ? text : "{" + text.substr(1) + "}";
    };
    // Kinds without items are left out, so two added and one moved give "{+2 >1}".
    const auto counted = [](const PatchChange::Items<UUID>& items) {
        std::vector<std::string> parts;
        if (!items.added.empty()) parts.push_back("+" + std::to_string(items.added.size()));
        if (!items.removed.empty()) parts.push_back("-" + std::to_string(items.removed.size()));
        if (!items.updated.empty()) parts.push_back("~" + std::to_string(items.updated.size()));
        if (!items.moved.empty()) parts.push_back(">" + std::to_string(items.moved.size()));
        std::string text;
        for (const auto& part : parts) text += (text.empty() ? "" : " ") + part;
        return text.empty() ? text : "{" + text + "}";
    };
    // The set is sorted, so the text does not depend on the order of the changes. Unlike the two
    // above, an empty set still gives "{}".
    const auto uids = [](const std::set<std::string>& set) {
        std::string text;
        for (const auto& uid : set) text += (text.empty() ? "" : " ") + uid;
        return "{" + text + "}";
    };
    std::string text;
    // The cast relies on the properties being numbered from 0 without gaps.
    for (std::size_t i = 0; i < PatchChange::propertyCount; ++i) {
        const auto property = static_cast<P>(i);
        // The property mark decides: items in a list whose property is not marked do not show.
        if (!change.contains(property)) continue;
        std::string part = names[i];
        switch (property) {
            case P::sources: part += named(change.sources); break;
            case P::sinks: part += named(change.sinks); break;
            // Slot changes have no property here and appear only under a marked "chains": one
            // updated chain with two added slots reads "chains{~1} slots{+2}".
            case P::chains: part += counted(change.chains) + (change.slots.empty() ? "" : " slots" + counted(change.slots)); break;
            case P::routes: part += counted(change.routes); break;
            case P::linkGroups: part += counted(change.linkGroups); break;
            case P::outputControls: part += uids(change.outputControls); break;
            case P::inputControls: part += uids(change.inputControls); break;
            // The remaining properties show by name alone, without their new value.
            default: break;
        }
        text += (text.empty() ? "" : " ") + part;
    }
    // Empty when no property is marked.
    return text;
}

}  // namespace fw::test
