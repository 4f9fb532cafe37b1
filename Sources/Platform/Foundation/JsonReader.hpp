// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/DecodingError.hpp"
#include "Foundation/Json.hpp"
#include "Foundation/LenientDecoding.hpp"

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

    /// A value that says how loud something plays or whether it plays at all (a gain, a mute, a switch):
    /// `fallback` when absent or null. One that does not read throws DecodingError; under LenientDecoding
    /// it reads as `quiet` instead, never louder than what was stored, noted as silenced with `now`, how
    /// it plays now ("stumm", "Pegel 0").
    template <typename T>
    T quietOr(std::string_view key, T fallback, T quiet, std::string_view now) const {
        auto it = object_.find(key);
        if (it == object_.end() || it->is_null()) return fallback;
        return JsonCoding::readOrQuiet(
            key, [&] { return JsonCoding::decode<T>(*it); }, std::move(quiet), now);
    }
    /// The same where the record takes its quiet side some other way (a route whose channel does not read
    /// is muted): nothing when the value does not read under LenientDecoding.
    template <typename T>
    std::optional<T> quietOrNone(std::string_view key, T fallback, std::string_view now) const {
        auto it = object_.find(key);
        if (it == object_.end() || it->is_null()) return fallback;
        return JsonCoding::readOrQuiet(
            key, [&] { return std::optional<T>(JsonCoding::decode<T>(*it)); }, std::optional<T>(), now);
    }
    /// The same for a required key: one that is missing throws, also under LenientDecoding.
    template <typename T>
    T requiredQuiet(std::string_view key, T quiet, std::string_view now) const {
        auto it = object_.find(key);
        if (it == object_.end()) throw DecodingError(std::string(key), "required key is missing");
        return JsonCoding::readOrQuiet(
            key, [&] { return JsonCoding::decode<T>(*it); }, std::move(quiet), now);
    }
    /// A required object of such values by name (a device's uid): under LenientDecoding an entry that
    /// does not read is `quiet`, named "<kind> „<name>“". A value that is no object throws.
    template <typename V>
    std::map<std::string, V> requiredQuietMap(std::string_view key, const V& quiet, std::string_view now,
                                              std::string_view kind) const {
        auto it = object_.find(key);
        if (it == object_.end()) throw DecodingError(std::string(key), "required key is missing");
        if (!it->is_object()) throw JsonCoding::typeMismatch(*it, "an object").within(key);
        std::map<std::string, V> entries;
        try {
            for (const auto& item : it->items()) {
                const LenientDecoding::Label label(std::string(kind) + " „" + item.key() + "“");
                entries.insert_or_assign(
                    item.key(),
                    JsonCoding::readOrQuiet(
                        item.key(), [&] { return JsonCoding::decode<V>(item.value()); }, quiet, now));
            }
        } catch (const DecodingError& error) {
            throw error.within(key);
        }
        return entries;
    }
    /// An array of such values by place (one per pair): under LenientDecoding an element that does not
    /// read is `quiet`, named "<each> <place from 1>", the later ones keep their places; a value that is no
    /// array is `count` quiet ones.
    template <typename T>
    std::optional<std::vector<T>> quietByPlace(std::string_view key, const T& quiet, std::size_t count,
                                               std::string_view now, std::string_view each) const {
        auto it = object_.find(key);
        if (it == object_.end() || it->is_null()) return std::nullopt;
        return JsonCoding::readOrQuiet(
            key,
            [&] {
                if (!it->is_array()) throw JsonCoding::typeMismatch(*it, "an array");
                std::vector<T> elements;
                elements.reserve(it->size());
                for (std::size_t i = 0; i < it->size(); ++i) {
                    const LenientDecoding::Label label(std::string(each) + " " + std::to_string(i + 1));
                    elements.push_back(JsonCoding::readOrQuiet(
                        "[" + std::to_string(i) + "]", [&] { return JsonCoding::decode<T>((*it)[i]); }, quiet,
                        now));
                }
                return elements;
            },
            std::vector<T>(count, quiet), now);
    }
    /// Whole numbers held to the range of `int` (as optionalSaturatedInts()) that say what is silent (the
    /// muted pairs): under LenientDecoding a list of which any element does not read is `quiet` whole,
    /// since what it left out is not known.
    std::optional<std::vector<int>> quietSaturatedInts(std::string_view key, std::vector<int> quiet,
                                                       std::string_view now) const;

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
