// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Foundation/SaveFailureText.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "Foundation/Localization.hpp"

namespace fw::SaveFailureText {

// Builds the one-line texts for failed saves and load notices. Failures are first gathered into
// groups, one per reason, and then joined; notices are joined as they come.
std::string text(const std::map<std::string, std::string>& failures) {
    if (failures.empty()) return {};
    // Reason → its files, reasons in the order of their first file (the map is ordered by name).
    std::vector<std::pair<std::string, std::string>> groups;
    for (const auto& [file, reason] : failures) {
        // A linear search over a vector keeps the reasons in the order they turn up; a map keyed
        // by reason would sort them. With a: X, b: Y, c: X the groups are "a, c" for X, then "b"
        // for Y.
        auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.second == reason; });
        if (group == groups.end())
            groups.emplace_back(file, reason);
        else
            group->first += ", " + file;
    }
    std::string text = localized("Änderungen werden nicht gespeichert") + " — ";
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (i > 0) text += " · ";
        text += groups[i].first;
        // An empty reason leaves the file names without a colon.
        if (!groups[i].second.empty()) text += ": " + groups[i].second;
    }
    return text;
}

std::string loadText(const std::vector<LoadNotices::Notice>& notices) {
    std::string text;
    for (const auto& notice : notices) {
        // Looks at the text so far, not the position, so empty notices at the front leave no
        // leading separator.
        if (!text.empty()) text += " · ";
        text += notice.text;
    }
    return text;
}

}  // namespace fw::SaveFailureText
