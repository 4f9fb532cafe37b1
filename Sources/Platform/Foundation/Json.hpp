// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "Foundation/DecodingError.hpp"
#include "Foundation/LenientDecoding.hpp"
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

/// A Double the same way: shortest decimal, whole values without a fraction ("48000"), null when not
/// finite.
Json fromDouble(double value);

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

// --- Strict coding of record fields ------------------------------------------------------------------------

template <typename T>
struct IsVector : std::false_type {};
template <typename U, typename A>
struct IsVector<std::vector<U, A>> : std::true_type {};

template <typename T>
struct IsStringMap : std::false_type {};
template <typename V, typename C, typename A>
struct IsStringMap<std::map<std::string, V, C, A>> : std::true_type {};

/// The error of a value that is not of the type asked for ("expected a string, found number").
DecodingError typeMismatch(const Json& value, std::string_view expected);
/// A library error of a nested record's own reader, without the library's prefix.
DecodingError decodingError(const nlohmann::json::exception& error);

bool decodeBool(const Json& value);
std::string decodeString(const Json& value);
/// A JSON integer, or a number with no fraction, within [min, max].
std::int64_t decodeInteger(const Json& value, std::int64_t min, std::int64_t max);
/// Any JSON number that fits a Float.
float decodeFloat(const Json& value);
double decodeDouble(const Json& value);

/// Bounds on JSON text read from a file or a request.
struct Limits {
    /// Containers within containers. Deeper text is refused while it is parsed, before anything deep
    /// is built, so no recursive walk (our converters, the library's dump, copy or comparison) ever
    /// meets an unbounded depth.
    int maxDepth = 128;
    std::size_t maxBytes = std::size_t{64} << 20;
};

/// Refuses text larger than `limits.maxBytes` and text holding a NUL byte (the library takes one for the
/// end of the text and would ignore what follows). Throws DecodingError.
void checkText(std::string_view text, const Limits& limits);
/// The error of text nested deeper than `maxDepth`.
DecodingError tooDeep(int maxDepth);

/// Stored or received JSON text as a value, within `limits`: too large, holding a NUL byte, nested too
/// deep or not JSON at all throws DecodingError saying which. Every reader of JSON from outside the
/// program goes through here.
template <typename BasicJson = Json>
BasicJson parseBounded(std::string_view text, const Limits& limits = {}) {
    checkText(text, limits);
    const int maxDepth = limits.maxDepth;
    using Event = typename BasicJson::parse_event_t;
    const typename BasicJson::parser_callback_t guard = [maxDepth](int depth, Event event, BasicJson&) {
        const bool opens = event == Event::object_start || event == Event::array_start;
        if (opens && depth >= maxDepth) throw tooDeep(maxDepth);
        return true;
    };
    try {
        return BasicJson::parse(text, guard);
    } catch (const nlohmann::json::exception& error) {
        throw decodingError(error);
    }
}

template <typename BasicJson = Json>
BasicJson parseBounded(std::span<const std::uint8_t> bytes, const Limits& limits = {}) {
    return parseBounded<BasicJson>(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), limits);
}

/// What `read()` returns, its DecodingError seen from `where` (a key, or an index written "[2]"). Under
/// LenientDecoding a value that does not read is nothing, noted once whatever of it was read before it
/// failed; without, the error is thrown.
template <typename Read>
auto readOrNote(std::string_view where, Read read) -> std::optional<decltype(read())> {
    LenientDecoding* const lenient = LenientDecoding::active();
    const LenientDecoding::Mark before = lenient ? lenient->mark() : LenientDecoding::Mark{};
    try {
        return read();
    } catch (const DecodingError& error) {
        if (!lenient) throw error.within(where);
        lenient->forgetAfter(before);
        lenient->note(error.within(where));
        return std::nullopt;
    }
}

/// The same for a value that says how loud something plays or whether it plays: under LenientDecoding one
/// that does not read is `quiet`, noted as silenced with `now`, how it plays now ("stumm").
template <typename Read, typename T>
T readOrQuiet(std::string_view where, Read read, T quiet, std::string_view now) {
    LenientDecoding* const lenient = LenientDecoding::active();
    const LenientDecoding::Mark before = lenient ? lenient->mark() : LenientDecoding::Mark{};
    try {
        return read();
    } catch (const DecodingError& error) {
        if (!lenient) throw error.within(where);
        lenient->forgetAfter(before);
        lenient->noteSilenced(error.within(where), now);
        return quiet;
    }
}

/// `value` as a T, strictly: Booleans, strings and numbers only from their own JSON types (no
/// Boolean read as a number, no 1.5 read as an integer, no -1 read as unsigned), arrays element by
/// element, dictionaries keyed by text from objects value by value, records through their from_json.
/// Throws DecodingError naming the bad element; under LenientDecoding an element or entry that does not
/// read is left out instead.
template <typename T>
T decode(const Json& value) {
    if constexpr (std::is_same_v<T, bool>) {
        return decodeBool(value);
    } else if constexpr (std::is_same_v<T, std::string>) {
        return decodeString(value);
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
        return static_cast<T>(
            decodeInteger(value, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
    } else if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T>) {
        static_assert(sizeof(T) < sizeof(std::int64_t), "unsigned 64-bit values have no strict reader");
        return static_cast<T>(decodeInteger(value, 0, std::numeric_limits<T>::max()));
    } else if constexpr (std::is_same_v<T, float>) {
        return decodeFloat(value);
    } else if constexpr (std::is_same_v<T, double>) {
        return decodeDouble(value);
    } else if constexpr (IsVector<T>::value) {
        if (!value.is_array()) throw typeMismatch(value, "an array");
        T elements;
        elements.reserve(value.size());
        for (std::size_t i = 0; i < value.size(); ++i) {
            auto element = readOrNote("[" + std::to_string(i) + "]",
                                      [&] { return decode<typename T::value_type>(value[i]); });
            if (element) elements.push_back(std::move(*element));
        }
        return elements;
    } else if constexpr (IsStringMap<T>::value) {
        if (!value.is_object()) throw typeMismatch(value, "an object");
        T entries;
        for (const auto& item : value.items()) {
            auto entry = readOrNote(item.key(), [&] { return decode<typename T::mapped_type>(item.value()); });
            if (entry) entries.insert_or_assign(item.key(), std::move(*entry));
        }
        return entries;
    } else {
        try {
            return value.template get<T>();
        } catch (const nlohmann::json::exception& error) {
            throw decodingError(error);
        }
    }
}

/// `value` as JSON: a Float or Double in its shortest form, arrays element by element, dictionaries as
/// objects, records through their to_json. Binary data is written with fromData().
template <typename T>
Json encode(const T& value) {
    static_assert(!std::is_same_v<T, std::vector<std::uint8_t>>, "write binary data with fromData()");
    if constexpr (std::is_same_v<T, float>) {
        return fromFloat(value);
    } else if constexpr (std::is_same_v<T, double>) {
        return fromDouble(value);
    } else if constexpr (IsVector<T>::value) {
        Json elements = Json::array();
        for (const auto& element : value) elements.push_back(encode(element));
        return elements;
    } else if constexpr (IsStringMap<T>::value) {
        Json entries = Json::object();
        for (const auto& [key, element] : value) entries[key] = encode(element);
        return entries;
    } else {
        return Json(value);
    }
}

}  // namespace JsonCoding

/// UUIDs code as their 36-character upper-case text and read in any case.
void to_json(Json& json, const UUID& id);
void from_json(const Json& json, UUID& id);

}  // namespace fw
