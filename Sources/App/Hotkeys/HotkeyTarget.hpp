// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <variant>

#include "Foundation/Json.hpp"
#include "Foundation/UUID.hpp"

namespace fw {

/// What a hotkey action works on. "Device" means a patch, named by the patch's id. How each action
/// treats each target (a missing patch, microphones of one patch) is the device store's business.
struct HotkeyTarget {
    /// The patch the device store treats as the active one.
    struct ActiveDevice {
        friend bool operator==(const ActiveDevice&, const ActiveDevice&) = default;
    };
    /// Every hardware input source of all patches; the active patch for actions on one patch.
    struct AllMicrophones {
        friend bool operator==(const AllMicrophones&, const AllMicrophones&) = default;
    };
    /// One patch.
    struct Device {
        UUID id;
        friend bool operator==(const Device&, const Device&) = default;
    };
    /// One source endpoint, by its uid, of one patch.
    struct Source {
        UUID device;
        std::string uid;
        friend bool operator==(const Source&, const Source&) = default;
    };

    /// The case, in this order (the index is the case number that hashing feeds first). A target made
    /// without one is `activeDevice`.
    std::variant<ActiveDevice, AllMicrophones, Device, Source> value;

    static HotkeyTarget activeDevice() { return {ActiveDevice{}}; }
    static HotkeyTarget allMicrophones() { return {AllMicrophones{}}; }
    static HotkeyTarget device(UUID id) { return {Device{id}}; }
    static HotkeyTarget source(UUID device, std::string uid) { return {Source{device, std::move(uid)}}; }

    friend bool operator==(const HotkeyTarget&, const HotkeyTarget&) = default;
};

/// JSON: an object with exactly one key, the case name, holding an object of the payload by its
/// labels: {"activeDevice": {}}, {"allMicrophones": {}}, {"device": {"_0": id}},
/// {"source": {"device", "uid"}}. Reading ignores keys that name no case and throws DecodingError
/// "Invalid number of keys found, expected one." unless exactly one case key is present; its value
/// must be an object (ignored for cases without values), and every payload key is required.
void to_json(Json& json, const HotkeyTarget& target);
void from_json(const Json& json, HotkeyTarget& target);

}  // namespace fw

/// Feeds the case number, then the payload.
template <>
struct std::hash<fw::HotkeyTarget> {
    std::size_t operator()(const fw::HotkeyTarget& target) const noexcept;
};
