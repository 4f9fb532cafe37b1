// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Foundation/PlistShape.hpp"

namespace fw {

class PlistValue;
using PlistDictionary = std::map<std::string, PlistValue, std::less<>>;
using PlistArray = std::vector<PlistValue>;
using PlistData = std::vector<std::uint8_t>;

/// One property-list value: dictionary, array, string, integer, real, Boolean or data. The driver's
/// configuration, aggregate descriptions, unit states and presets are all made of these.
/// Accessors answer only for their own type: an integer is not a real, a string is not data.
class PlistValue {
public:
    using Storage = std::variant<PlistDictionary, PlistArray, std::string, std::int64_t, double, bool, PlistData>;

    /// An empty dictionary.
    PlistValue() = default;
    PlistValue(PlistDictionary value) : storage_(std::move(value)) {}
    PlistValue(PlistArray value) : storage_(std::move(value)) {}
    PlistValue(std::string value) : storage_(std::move(value)) {}
    PlistValue(std::string_view value) : storage_(std::string(value)) {}
    PlistValue(const char* value) : storage_(std::string(value)) {}
    PlistValue(std::int64_t value) : storage_(value) {}
    PlistValue(int value) : storage_(std::int64_t{value}) {}
    PlistValue(unsigned value) : storage_(std::int64_t{value}) {}
    PlistValue(double value) : storage_(value) {}
    PlistValue(float value) : storage_(static_cast<double>(value)) {}
    PlistValue(bool value) : storage_(value) {}
    PlistValue(PlistData value) : storage_(std::move(value)) {}

    bool isDictionary() const noexcept { return std::holds_alternative<PlistDictionary>(storage_); }
    bool isArray() const noexcept { return std::holds_alternative<PlistArray>(storage_); }

    const PlistDictionary* dictionary() const noexcept { return std::get_if<PlistDictionary>(&storage_); }
    PlistDictionary* dictionary() noexcept { return std::get_if<PlistDictionary>(&storage_); }
    const PlistArray* array() const noexcept { return std::get_if<PlistArray>(&storage_); }
    const PlistData* data() const noexcept { return std::get_if<PlistData>(&storage_); }
    std::optional<std::string> string() const;
    std::optional<std::int64_t> integer() const;
    std::optional<double> real() const;
    /// An integer or a real, as a double.
    std::optional<double> number() const;
    std::optional<bool> boolean() const;

    /// The value under `key` of a dictionary; nothing for other types or a missing key.
    const PlistValue* find(std::string_view key) const;

    const Storage& storage() const noexcept { return storage_; }

    friend bool operator==(const PlistValue&, const PlistValue&) = default;

    /// Binary property list ("bplist00").
    PlistData toBinary() const;
    /// XML property list.
    std::string toXML() const;
    /// Reads a binary or XML property list within `limits` (PlistShape checks them before the parser
    /// sees a byte). Throws DecodingError saying why when the bytes are too large, nested too deep, hold
    /// too many values or are no property list at all. Every reader of a property list from outside the
    /// program goes through here.
    static PlistValue parseBounded(const void* bytes, std::size_t size, const PlistLimits& limits = {});
    static PlistValue parseBounded(const PlistData& bytes, const PlistLimits& limits = {}) {
        return parseBounded(bytes.data(), bytes.size(), limits);
    }
    /// The same; nothing when the bytes are refused.
    static std::optional<PlistValue> parse(const void* bytes, std::size_t size);
    static std::optional<PlistValue> parse(const PlistData& bytes) { return parse(bytes.data(), bytes.size()); }

private:
    Storage storage_;
};

}  // namespace fw
