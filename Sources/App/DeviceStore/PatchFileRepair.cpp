// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/DeviceStore/PatchFileRepair.hpp"

#include <set>

namespace fw {

PatchFileRepair PatchFileRepair::mend(const Json& stored, std::vector<PatchConfig>& configs) {
    PatchFileRepair repair;
    std::set<UUID> taken;
    for (std::size_t i = 0; i < configs.size(); ++i) {
        PatchConfig& config = configs[i];
        const Json& element = stored.at(i);
        // Absent and null read alike; older files list their sources as "sourceUIDs".
        const auto lacks = [&element](const char* key) { return !element.contains(key) || element.at(key).is_null(); };
        repair.cutNames += clipNames(config);
        repair.ranges += StoredRanges::limit(config);
        if (lacks("id") || lacks("name") || (lacks("sources") && lacks("sourceUIDs")))
            repair.incomplete.push_back(config.name);
        // The first keeps its id: scenarios and hot keys name it.
        if (taken.insert(config.id).second) continue;
        do config.id = UUID::random();
        while (!taken.insert(config.id).second);
        ++repair.newIDs;
    }
    return repair;
}

}  // namespace fw
