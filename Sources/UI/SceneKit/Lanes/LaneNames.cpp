// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SceneKit/Lanes/LaneNames.hpp"

#include <QString>

#include "App/PatchRuntime/GraphStore.hpp"
#include "Foundation/Localization.hpp"

namespace fw::LaneNames {

std::string displayName(const std::string& customName, int pair) {
    const QString trimmed = QString::fromStdString(customName).trimmed();
    // QString upper-cases with the full mapping: "ß" becomes "SS".
    if (!trimmed.isEmpty()) return trimmed.toUpper().toStdString();
    if (pair == 0) return localized("STREAM-MIX");
    return localizedFormat("SPUR %lld", static_cast<long long>(pair) + 1);
}

std::string displayName(const GraphStore& store, int pair) {
    const std::string uid = store.ownDeviceUID();
    return displayName(store.hasCustomPairName(uid, pair) ? store.pairName(uid, pair) : std::string(), pair);
}

std::string destinationText(int pair) {
    if (pair == 0) return localized("→ OBS · KANAL 1 & 2");
    return localizedFormat("→ DAW · KANAL %lld & %lld", 2LL * pair + 1, 2LL * pair + 2);
}

std::string numberText(int pair) {
    return localizedFormat("SPUR %lld", static_cast<long long>(pair) + 1);
}

std::string renameSeed(const GraphStore& store, int pair) {
    const std::string uid = store.ownDeviceUID();
    return store.hasCustomPairName(uid, pair) ? store.pairName(uid, pair) : std::string();
}

}  // namespace fw::LaneNames
