// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "Foundation/Json.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

#include "Foundation/Base64.hpp"

namespace fw {
namespace {

// Whole numbers up to 2^53 are exact in a double and read back the same from integer text.
constexpr double kLargestExactWhole = 9007199254740992.0;

}  // namespace

// --- Values ------------------------------------------------------------------------------------------------

Json JsonCoding::fromFloat(float value) {
    if (!std::isfinite(value)) return nullptr;
    // The bound lies below 2^53 and well inside the range of std::int64_t, so the cast cannot
    // overflow; larger whole floats take the way through text below.
    if (value == std::trunc(value) && std::fabs(value) < 9.0e15f) return static_cast<std::int64_t>(value);
    char text[32];
    // to_chars writes no terminating NUL, so written.ptr marks the end for from_chars. Widening
    // the float directly would keep its binary error: 0.1f would come out as 0.10000000149011612,
    // while its text "0.1" gives the double 0.1.
    const auto written = std::to_chars(std::begin(text), std::end(text), value);
    double widened = 0;
    std::from_chars(std::begin(text), written.ptr, widened);
    // The double nearest to the float's shortest text prints as that same text.
    return widened;
}

Json JsonCoding::fromDouble(double value) {
    if (!std::isfinite(value)) return nullptr;
    // The range test guards the cast, which is undefined beyond std::int64_t: 48000.0 becomes the
    // integer 48000, 1e300 stays a double.
    if (value == std::trunc(value) && std::fabs(value) <= kLargestExactWhole) return static_cast<std::int64_t>(value);
    return value;
}

Json JsonCoding::fromData(const std::vector<std::uint8_t>& data) { return Base64::encode(data); }

std::vector<std::uint8_t> JsonCoding::toData(const Json& value) {
    if (!value.is_string()) throw Json::type_error::create(302, "binary data must be Base64 text", &value);
    auto data = Base64::decode(value.get_ref<const std::string&>());
    if (!data) throw Json::type_error::create(302, "binary data is not valid Base64", &value);
    return std::move(*data);
}

DecodingError JsonCoding::typeMismatch(const Json& value, std::string_view expected) {
    // The path starts empty; readOrNote(), readOrQuiet() and JsonReader add the key or index with
    // within() as the error passes outwards.
    return DecodingError({}, fmt::format("expected {}, found {}", expected, value.type_name()));
}

DecodingError JsonCoding::decodingError(const nlohmann::json::exception& error) {
    // The library's messages start with "[json.exception.<kind>.<id>] ".
    std::string_view message = error.what();
    // A message without that bracketed start is kept whole.
    if (const auto end = message.find("] "); !message.empty() && message.front() == '[' && end != message.npos)
        message.remove_prefix(end + 2);
    return DecodingError({}, std::string(message));
}

bool JsonCoding::decodeBool(const Json& value) {
    // Checked before get(), which would throw the library's type_error; readOrNote() and
    // readOrQuiet() catch only DecodingError.
    if (!value.is_boolean()) throw typeMismatch(value, "a Boolean");
    return value.get<bool>();
}

std::string JsonCoding::decodeString(const Json& value) {
    if (!value.is_string()) throw typeMismatch(value, "a string");
    return value.get<std::string>();
}

std::int64_t JsonCoding::decodeInteger(const Json& value, std::int64_t min, std::int64_t max) {
    const auto outOfRange = [&] {
        return DecodingError({}, fmt::format("the number {} does not fit the integer range {}…{}", value.dump(), min, max));
    };
    // Unsigned goes first because is_number_integer() is true for it too, and reading
    // 18446744073709551615 as signed would give -1. Only max is compared here, so min must not be
    // above 0, as decode() ensures.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(max)) throw outOfRange();
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (number < min || number > max) throw outOfRange();
        return number;
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (number != std::trunc(number)) throw typeMismatch(value, "an integer");
        // -min is max + 1, a power of two, exact in a double where max itself may not be.
        if (!(number >= static_cast<double>(min) && number < -static_cast<double>(min))) throw outOfRange();
        return static_cast<std::int64_t>(number);
    }
    throw typeMismatch(value, "an integer");
}

float JsonCoding::decodeFloat(const Json& value) {
    const double number = decodeDouble(value);
    // Tested before the cast, since narrowing a double beyond float's range is undefined: 1e39 is
    // refused, while 0.1 is rounded to a nearby float.
    if (std::fabs(number) > static_cast<double>(std::numeric_limits<float>::max()))
        throw DecodingError({}, fmt::format("the number {} does not fit a Float", value.dump()));
    return static_cast<float>(number);
}

double JsonCoding::decodeDouble(const Json& value) {
    // Integers count as numbers too, so a 48000 written by fromDouble() without a fraction reads
    // back as 48000.0.
    if (!value.is_number()) throw typeMismatch(value, "a number");
    return value.get<double>();
}

void JsonCoding::checkText(std::string_view text, const Limits& limits) {
    if (text.size() > limits.maxBytes)
        throw DecodingError({}, fmt::format("zu groß ({} Bytes, höchstens {})", text.size(), limits.maxBytes));
    if (const auto nul = text.find('\0'); nul != text.npos)
        throw DecodingError({}, fmt::format("enthält ein NUL-Byte an Stelle {}", nul));
}

// Thrown by the parser callback in parseBounded(). The outermost container has depth 0 there, so
// with a maxDepth of 128 the 129th level is the first one refused.
DecodingError JsonCoding::tooDeep(int maxDepth) {
    return DecodingError({}, fmt::format("zu tief verschachtelt (mehr als {} Ebenen)", maxDepth));
}

// --- UUID --------------------------------------------------------------------------------------------------

void to_json(Json& json, const UUID& id) { json = id.uuidString(); }

void from_json(const Json& json, UUID& id) {
    if (!json.is_string()) throw Json::type_error::create(302, "a UUID must be text", &json);
    auto parsed = UUID::fromString(json.get_ref<const std::string&>());
    if (!parsed) throw Json::type_error::create(302, "not a UUID: " + json.get<std::string>(), &json);
    // Assigned only once the text has parsed, so a failed read leaves id as it was. The
    // type_errors above become DecodingErrors when the read goes through decode().
    id = *parsed;
}

}  // namespace fw
