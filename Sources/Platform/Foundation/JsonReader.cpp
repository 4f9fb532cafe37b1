// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "Foundation/JsonReader.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Foundation/Base64.hpp"

namespace fw {
namespace {

// A whole number of any size held to int's range, the end it passes for one beyond.
int saturated(const Json& value) {
    constexpr int lowest = std::numeric_limits<int>::min(), highest = std::numeric_limits<int>::max();
    // Unsigned goes first, since is_number_integer() is true for it as well and a value above the
    // signed 64-bit range would turn negative and be held to the wrong end. 3000000000 becomes
    // 2147483647.
    if (value.is_number_unsigned()) return static_cast<int>(std::min<std::uint64_t>(value.get<std::uint64_t>(), highest));
    if (value.is_number_integer()) return static_cast<int>(std::clamp<std::int64_t>(value.get<std::int64_t>(), lowest, highest));
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (number != std::trunc(number)) throw JsonCoding::typeMismatch(value, "an integer");
        // Clamped while still a double, because casting one outside int's range is undefined;
        // 1e300 becomes 2147483647.
        return static_cast<int>(std::clamp<double>(number, lowest, highest));
    }
    throw JsonCoding::typeMismatch(value, "an integer");
}

}  // namespace

// The reader keeps a reference to json, not a copy, so json must outlive it.
JsonReader::JsonReader(const Json& json) : object_(json) {
    if (!json.is_object()) throw JsonCoding::typeMismatch(json, "an object");
}

bool JsonReader::contains(std::string_view key) const {
    auto it = object_.find(key);
    return it != object_.end() && !it->is_null();
}

std::optional<int> JsonReader::optionalSaturatedInt(std::string_view key) const {
    auto it = object_.find(key);
    if (it == object_.end() || it->is_null()) return std::nullopt;
    return JsonCoding::readOrNote(key, [&] { return saturated(*it); });
}

std::optional<std::vector<int>> JsonReader::optionalSaturatedInts(std::string_view key) const {
    auto it = object_.find(key);
    if (it == object_.end() || it->is_null()) return std::nullopt;
    return JsonCoding::readOrNote(key, [&] {
        if (!it->is_array()) throw JsonCoding::typeMismatch(*it, "an array");
        std::vector<int> held;
        held.reserve(it->size());
        for (std::size_t i = 0; i < it->size(); ++i) {
            const Json& element = (*it)[i];
            // A failing element is caught here, so under LenientDecoding [1, "x", 3] gives [1, 3].
            // Otherwise the error leaves with "[1]" in its path and the outer readOrNote() adds
            // the key.
            const auto number = JsonCoding::readOrNote("[" + std::to_string(i) + "]", [&] { return saturated(element); });
            if (number) held.push_back(*number);
        }
        return held;
    });
}

std::optional<std::vector<int>> JsonReader::quietSaturatedInts(std::string_view key, std::vector<int> quiet,
                                                               std::string_view now) const {
    auto it = object_.find(key);
    // An absent list is nothing rather than quiet; quiet stands in only for one that fails to
    // read.
    if (it == object_.end() || it->is_null()) return std::nullopt;
    return JsonCoding::readOrQuiet(
        key,
        [&] {
            if (!it->is_array()) throw JsonCoding::typeMismatch(*it, "an array");
            std::vector<int> held;
            held.reserve(it->size());
            for (std::size_t i = 0; i < it->size(); ++i) {
                // readOrNote() would swallow the error under LenientDecoding and drop the element.
                // Rethrown with its index, the error reaches readOrQuiet() instead, which returns
                // quiet for the whole list.
                try {
                    held.push_back(saturated((*it)[i]));
                } catch (const DecodingError& error) {
                    throw error.within("[" + std::to_string(i) + "]");
                }
            }
            return held;
        },
        std::move(quiet), now);
}

std::optional<std::vector<std::uint8_t>> JsonReader::optionalData(std::string_view key) const {
    auto it = object_.find(key);
    if (it == object_.end() || it->is_null()) return std::nullopt;
    return JsonCoding::readOrNote(key, [&] {
        // Both failures are DecodingErrors, unlike the type_error of JsonCoding::toData(), which
        // readOrNote() would let pass uncaught.
        if (!it->is_string()) throw JsonCoding::typeMismatch(*it, "Base64 text");
        auto data = Base64::decode(it->get_ref<const std::string&>());
        if (!data) throw DecodingError({}, "not valid Base64");
        return std::move(*data);
    });
}

std::size_t JsonReader::caseIndex(std::span<const std::string_view> caseKeys) const {
    std::size_t found = 0;
    std::size_t index = 0;
    for (std::size_t i = 0; i < caseKeys.size(); ++i) {
        // hasKey() rather than contains(), so a case whose payload is null still counts: {"b":
        // null} with the case keys a and b gives 1. The loop runs on after a match so that a
        // second case key is noticed.
        if (hasKey(caseKeys[i])) {
            ++found;
            index = i;
        }
    }
    if (found != 1) throw DecodingError({}, "Invalid number of keys found, expected one.");
    return index;
}

}  // namespace fw
