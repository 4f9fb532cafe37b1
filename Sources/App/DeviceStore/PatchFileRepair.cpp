// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/DeviceStore/PatchFileRepair.hpp"

#include "Foundation/LenientDecoding.hpp"
#include "Foundation/StoredName.hpp"

namespace fw {
namespace {

// A key a patch cannot do without reads with its default when absent, null or not of its kind; older
// files list their sources as "sourceUIDs".
bool lacksKey(const Json& patch, const char* key) {
    const auto it = patch.find(key);
    if (it == patch.end() || it->is_null()) return true;
    if (std::string_view(key) == "id") return !it->is_string() || !UUID::fromString(it->get_ref<const std::string&>());
    if (std::string_view(key) == "name") return !it->is_string();
    return !it->is_array();
}

}  // namespace

std::vector<PatchConfig> PatchFileRepair::read(const Json& stored) {
    if (!stored.is_array()) throw JsonCoding::typeMismatch(stored, "an array");
    const LenientDecoding reading;
    std::vector<PatchConfig> configs;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        const Json& element = stored[i];
        const auto config =
            JsonCoding::readOrNote("[" + std::to_string(i) + "]", [&] { return JsonCoding::decode<PatchConfig>(element); });
        if (!config) continue;
        if (lacksKey(element, "id") || lacksKey(element, "name") ||
            (lacksKey(element, "sources") && lacksKey(element, "sourceUIDs")))
            incomplete.emplace_back(StoredName::prefix(config->name, StoredName::maxCharacters));
        configs.push_back(std::move(*config));
    }
    StoredRanges::noteUnread(ranges, reading);
    return configs;
}

void PatchFileRepair::mend(std::vector<PatchConfig>& configs) {
    // A patch listed again under an earlier one's id is left out, as a scenario leaves it out: each copy
    // would play again. The first keeps the id the scenarios and hot keys name; the file stays beside.
    StoredRanges::keepFirstPatches(configs, ranges);
    for (PatchConfig& config : configs) {
        cutNames += clipNames(config);
        ranges += StoredRanges::limit(config);
    }
}

}  // namespace fw
