// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Foundation/DecodingError.hpp"
#include "Foundation/Json.hpp"

namespace fw::test {

/// The description of the DecodingError that reading `text` as a T throws, or "decoded" when it reads.
template <typename T>
std::string decodingFailure(std::string_view text) {
    try {
        (void)Json::parse(text).get<T>();
    } catch (const DecodingError& error) {
        return error.description();
    }
    return "decoded";
}

/// The keys of a JSON object in the order they are written.
inline std::vector<std::string> keysOf(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& item : object.items()) keys.push_back(item.key());
    return keys;
}

}  // namespace fw::test
