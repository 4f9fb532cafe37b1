// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/Hotkeys/HotkeyTarget.hpp"

#include <array>
#include <string_view>

#include "Foundation/DecodingError.hpp"
#include "Foundation/Hashing.hpp"
#include "Foundation/JsonReader.hpp"
#include "Foundation/JsonWriter.hpp"

namespace fw {
namespace {

// Turns a target into JSON with a single case key and back, and hashes it. The variant's index
// selects the case key when writing and seeds the hash, and the switch in from_json counts the
// same way, so the keys, the switch and the variant's alternatives must share one order.
constexpr std::array<std::string_view, 4> kCaseKeys{"activeDevice", "allMicrophones", "device", "source"};

}  // namespace

void to_json(Json& json, const HotkeyTarget& target) {
    Json payload;
    JsonWriter out(payload);
    // get_if gives null for any other case, so activeDevice and allMicrophones pass both checks
    // without putting a field.
    if (const auto* device = std::get_if<HotkeyTarget::Device>(&target.value)) out.put("_0", device->id);
    if (const auto* source = std::get_if<HotkeyTarget::Source>(&target.value)) {
        out.put("device", source->device);
        out.put("uid", source->uid);
    }
    JsonWriter(json).put(kCaseKeys[target.value.index()], payload);
}

void from_json(const Json& json, HotkeyTarget& target) {
    const std::size_t caseIndex = JsonReader(json).caseIndex(kCaseKeys);
    const std::string_view key = kCaseKeys[caseIndex];
    try {
        // Made before the switch, so the value under the case key is read even for the two cases
        // that take nothing from it.
        const JsonReader payload(json.at(key));
        switch (caseIndex) {
            case 0: target = HotkeyTarget::activeDevice(); break;
            case 1: target = HotkeyTarget::allMicrophones(); break;
            case 2: target = HotkeyTarget::device(payload.required<UUID>("_0")); break;
            default:
                target = HotkeyTarget::source(payload.required<UUID>("device"),
                                              payload.required<std::string>("uid"));
                break;
        }
    } catch (const DecodingError& error) {
        // Adds the case key to the error's path, so a missing uid is reported as lying within
        // "source".
        throw error.within(key);
    }
}

}  // namespace fw

std::size_t std::hash<fw::HotkeyTarget>::operator()(const fw::HotkeyTarget& target) const noexcept {
    // For the two cases without fields this is the whole hash: 0 for activeDevice and 1 for
    // allMicrophones.
    std::size_t seed = target.value.index();
    if (const auto* device = std::get_if<fw::HotkeyTarget::Device>(&target.value))
        fw::hashCombine(seed, device->id);
    if (const auto* source = std::get_if<fw::HotkeyTarget::Source>(&target.value)) {
        fw::hashCombine(seed, source->device);
        fw::hashCombine(seed, source->uid);
    }
    return seed;
}
