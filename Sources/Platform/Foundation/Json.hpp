// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "Foundation/UUID.hpp"

/// How records become JSON: keys in the order the record names them (ordered_json), absent or null
/// keys take their defaults, unknown keys are ignored, UUIDs in upper case, binary data as Base64, and
/// a Float as its shortest decimal text.
namespace fw {

using Json = nlohmann::ordered_json;

namespace JsonCoding {

/// A Float as the shortest decimal that reads back as the same Float ("0.3", not 0.30000001192092896);
/// whole values are written without a fraction ("1"). NaN and infinities have no JSON form and
/// become null, which reads back as absent.
Json fromFloat(float value);

/// Binary data as Base64 text.
Json fromData(const std::vector<std::uint8_t>& data);

/// Base64 text back to data; throws nlohmann::json::type_error for anything else.
std::vector<std::uint8_t> toData(const Json& value);

/// The value under `key`, or nothing when the key is absent or null. A value of the wrong type throws
/// (the record cannot be read), as it does for required keys.
template <typename T>
std::optional<T> optional(const Json& object, std::string_view key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    return it->template get<T>();
}

/// The value under `key`, or `fallback` when the key is absent or null.
template <typename T>
T valueOr(const Json& object, std::string_view key, T fallback) {
    auto value = optional<T>(object, key);
    return value ? std::move(*value) : std::move(fallback);
}

/// The value under a required key; throws nlohmann::json::out_of_range when it is absent.
template <typename T>
T required(const Json& object, std::string_view key) {
    return object.at(key).template get<T>();
}

}  // namespace JsonCoding

/// UUIDs code as their 36-character upper-case text and read in any case.
void to_json(Json& json, const UUID& id);
void from_json(const Json& json, UUID& id);

}  // namespace fw
