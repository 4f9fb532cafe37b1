// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "Foundation/Json.hpp"

#include <charconv>
#include <cmath>

#include "Foundation/Base64.hpp"

namespace fw {

Json JsonCoding::fromFloat(float value) {
    if (!std::isfinite(value)) return nullptr;
    if (value == std::trunc(value) && std::fabs(value) < 9.0e15f) return static_cast<std::int64_t>(value);
    char text[32];
    const auto written = std::to_chars(std::begin(text), std::end(text), value);
    double widened = 0;
    std::from_chars(std::begin(text), written.ptr, widened);
    // The double nearest to the float's shortest text prints as that same text.
    return widened;
}

Json JsonCoding::fromData(const std::vector<std::uint8_t>& data) { return Base64::encode(data); }

std::vector<std::uint8_t> JsonCoding::toData(const Json& value) {
    if (!value.is_string()) throw Json::type_error::create(302, "binary data must be Base64 text", &value);
    auto data = Base64::decode(value.get_ref<const std::string&>());
    if (!data) throw Json::type_error::create(302, "binary data is not valid Base64", &value);
    return std::move(*data);
}

void to_json(Json& json, const UUID& id) { json = id.uuidString(); }

void from_json(const Json& json, UUID& id) {
    if (!json.is_string()) throw Json::type_error::create(302, "a UUID must be text", &json);
    auto parsed = UUID::fromString(json.get_ref<const std::string&>());
    if (!parsed) throw Json::type_error::create(302, "not a UUID: " + json.get<std::string>(), &json);
    id = *parsed;
}

}  // namespace fw
