// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Json.hpp"

namespace fw {

/// Writes the keys of one JSON object in the order they are put.
class JsonWriter {
public:
    /// Makes `json` an empty object to write into.
    explicit JsonWriter(Json& json);

    template <typename T>
    void put(std::string_view key, const T& value) {
        json_[std::string(key)] = JsonCoding::encode(value);
    }

    /// Writes the key only when the value is there.
    template <typename T>
    void putIfPresent(std::string_view key, const std::optional<T>& value) {
        if (value) put(key, *value);
    }

    void putIfPresentData(std::string_view key, const std::optional<std::vector<std::uint8_t>>& data);

private:
    Json& json_;
};

}  // namespace fw
