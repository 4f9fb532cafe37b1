// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "Foundation/JsonReader.hpp"

#include "Foundation/Base64.hpp"

namespace fw {

JsonReader::JsonReader(const Json& json) : object_(json) {
    if (!json.is_object()) throw JsonCoding::typeMismatch(json, "an object");
}

bool JsonReader::contains(std::string_view key) const {
    auto it = object_.find(key);
    return it != object_.end() && !it->is_null();
}

std::optional<std::vector<std::uint8_t>> JsonReader::optionalData(std::string_view key) const {
    auto it = object_.find(key);
    if (it == object_.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) throw JsonCoding::typeMismatch(*it, "Base64 text").within(key);
    auto data = Base64::decode(it->get_ref<const std::string&>());
    if (!data) throw DecodingError(std::string(key), "not valid Base64");
    return data;
}

std::size_t JsonReader::caseIndex(std::span<const std::string_view> caseKeys) const {
    std::size_t found = 0;
    std::size_t index = 0;
    for (std::size_t i = 0; i < caseKeys.size(); ++i) {
        if (hasKey(caseKeys[i])) {
            ++found;
            index = i;
        }
    }
    if (found != 1) throw DecodingError({}, "Invalid number of keys found, expected one.");
    return index;
}

}  // namespace fw
