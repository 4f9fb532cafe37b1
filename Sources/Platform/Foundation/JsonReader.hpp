// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/DecodingError.hpp"
#include "Foundation/Json.hpp"

namespace fw {

/// Reads the keys of one JSON object the way stored records are read: absent or null keys are absent,
/// unknown keys are never looked at, and a value of the wrong type or a missing required key throws a
/// DecodingError whose path starts with the key. Under LenientDecoding a value of an optional key that
/// does not read is absent instead (noted there); a required key still throws, for its record to be left
/// out.
class JsonReader {
public:
    /// Throws DecodingError when `json` is not an object.
    explicit JsonReader(const Json& json);

    /// Whether the key is present and not null.
    bool contains(std::string_view key) const;
    /// Whether the key is present at all, null included.
    bool hasKey(std::string_view key) const { return object_.find(key) != object_.end(); }

    template <typename T>
    T required(std::string_view key) const {
        auto it = object_.find(key);
        if (it == object_.end()) throw DecodingError(std::string(key), "required key is missing");
        return decodeAt<T>(key, *it);
    }

    template <typename T>
    std::optional<T> optional(std::string_view key) const {
        auto it = object_.find(key);
        if (it == object_.end() || it->is_null()) return std::nullopt;
        return JsonCoding::readOrNote(key, [&] { return JsonCoding::decode<T>(*it); });
    }

    template <typename T>
    T valueOr(std::string_view key, T fallback) const {
        auto value = optional<T>(key);
        return value ? std::move(*value) : std::move(fallback);
    }

    /// The value under `key`, or what `makeFallback()` returns when the key is absent or null (made
    /// only then: a fresh id, say).
    template <typename T, typename MakeFallback>
    T valueOrElse(std::string_view key, MakeFallback makeFallback) const {
        auto value = optional<T>(key);
        return value ? std::move(*value) : makeFallback();
    }

    /// A whole number (or an array of them) held to the range of `int`, a number of any size beyond it
    /// read as the end it passes; nothing when absent or null. For numbers that name a place (a pair, a
    /// lane): one stored far out is the reader's to bring into range, and must not make the whole record
    /// unreadable. A number that is not whole, or a value that is no number, still throws (under
    /// LenientDecoding: reads as absent, an element of the array is left out).
    std::optional<int> optionalSaturatedInt(std::string_view key) const;
    std::optional<std::vector<int>> optionalSaturatedInts(std::string_view key) const;
    /// An array whose elements belong to places by their position (one per pair): under LenientDecoding
    /// an element that does not read is read as `fallback`, so the later ones keep their places.
    template <typename T>
    std::optional<std::vector<T>> optionalByPlace(std::string_view key, const T& fallback) const {
        auto it = object_.find(key);
        if (it == object_.end() || it->is_null()) return std::nullopt;
        return JsonCoding::readOrNote(key, [&] {
            if (!it->is_array()) throw JsonCoding::typeMismatch(*it, "an array");
            std::vector<T> elements;
            elements.reserve(it->size());
            for (std::size_t i = 0; i < it->size(); ++i)
                elements.push_back(JsonCoding::readOrNote("[" + std::to_string(i) + "]", [&] {
                                       return JsonCoding::decode<T>((*it)[i]);
                                   }).value_or(fallback));
            return elements;
        });
    }
    /// Base64 text as binary data, or nothing when absent or null.
    std::optional<std::vector<std::uint8_t>> optionalData(std::string_view key) const;

    /// Enumerations with payloads code as an object with exactly one key, the case name, holding the
    /// payload. The position in `caseKeys` of the one case key present (keys that name no case are
    /// ignored); throws DecodingError "Invalid number of keys found, expected one." for none or several.
    std::size_t caseIndex(std::span<const std::string_view> caseKeys) const;

private:
    template <typename T>
    T decodeAt(std::string_view key, const Json& value) const {
        try {
            return JsonCoding::decode<T>(value);
        } catch (const DecodingError& error) {
            throw error.within(key);
        }
    }

    const Json& object_;
};

}  // namespace fw
