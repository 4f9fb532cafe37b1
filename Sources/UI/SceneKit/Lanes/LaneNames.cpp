// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SceneKit/Lanes/LaneNames.hpp"

#include <QString>

#include "Foundation/Localization.hpp"
#include "UI/PatchView/PatchSnapshot.hpp"

namespace fw::LaneNames {

// Builds the texts that name a lane, counted from 0 in code and from 1 on screen. A custom name
// comes through renameSeed(), and an empty or blank one falls back to a default by lane number.
std::string displayName(const std::string& customName, int pair) {
    const QString trimmed = QString::fromStdString(customName).trimmed();
    // QString upper-cases with the full mapping: "ß" becomes "SS".
    if (!trimmed.isEmpty()) return trimmed.toUpper().toStdString();
    if (pair == 0) return localized("STREAM-MIX");
    return localizedFormat("SPUR %lld", static_cast<long long>(pair) + 1);
}

std::string displayName(const PatchSnapshot& patch, int pair) { return displayName(renameSeed(patch, pair), pair); }

// Pair 1 gives channels 3 and 4, matching the zero-based 2 and 3 of its levels.
std::string destinationText(int pair) {
    if (pair == 0) return localized("→ OBS · KANAL 1 & 2");
    return localizedFormat("→ DAW · KANAL %lld & %lld", 2LL * pair + 1, 2LL * pair + 2);
}

// Ignores custom names, and lane 0 is numbered too, as 1.
std::string numberText(int pair) {
    return localizedFormat("SPUR %lld", static_cast<long long>(pair) + 1);
}

std::string renameSeed(const PatchSnapshot& patch, int pair) {
    const std::string uid = patch.ownUID();
    // Empty unless the name is custom, which makes displayName() choose the default.
    return patch.hasCustomPairName(uid, pair) ? patch.pairName(uid, pair) : std::string();
}

}  // namespace fw::LaneNames
