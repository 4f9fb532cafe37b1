// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "Foundation/PlistValue.hpp"

#include <plist/plist.h>

#include <cstdlib>
#include <memory>

#include "Foundation/DecodingError.hpp"

namespace fw {
namespace {

// Converts between PlistValue trees and libplist node trees, and through those to and from binary
// and XML bytes. Writing builds a node tree with toNode(), serializes it and copies the library's
// buffer into a container of ours. Reading checks the shape of the bytes first, lets the library
// parse them and copies the result out with fromNode(). Both conversions recurse once per nesting
// level, and a node tree is owned through its root alone, which this deleter frees together with
// everything below it.
struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

// Returns a node the caller must own. Children are handed to their container as soon as they are
// built, so only the outermost node needs freeing.
plist_t toNode(const PlistValue& value) {
    struct Visitor {
        plist_t operator()(const PlistDictionary& dict) const {
            plist_t node = plist_new_dict();
            for (const auto& [key, item] : dict) plist_dict_set_item(node, key.c_str(), toNode(item));
            return node;
        }
        plist_t operator()(const PlistArray& array) const {
            plist_t node = plist_new_array();
            for (const auto& item : array) plist_array_append_item(node, toNode(item));
            return node;
        }
        plist_t operator()(const std::string& s) const { return plist_new_string(s.c_str()); }
        // The library stores integers unsigned; the bit pattern of a negative value survives the trip.
        plist_t operator()(std::int64_t i) const { return plist_new_uint(static_cast<std::uint64_t>(i)); }
        plist_t operator()(double d) const { return plist_new_real(d); }
        plist_t operator()(bool b) const { return plist_new_bool(b ? 1 : 0); }
        plist_t operator()(const PlistData& data) const {
            return plist_new_data(reinterpret_cast<const char*>(data.data()), data.size());
        }
    };
    // The visitor has to cover every alternative of storage(); one without a matching overload
    // does not compile.
    return std::visit(Visitor{}, value.storage());
}

// Copies everything out of a node it only borrows, so the result outlives the tree. A child that
// gives nothing is left out of its array or dictionary while its siblings stay, so later array
// items move up: a string, a date and a string become two strings.
std::optional<PlistValue> fromNode(plist_t node) {
    switch (plist_get_node_type(node)) {
        case PLIST_DICT: {
            PlistDictionary dict;
            plist_dict_iter iter = nullptr;
            plist_dict_new_iter(node, &iter);
            for (;;) {
                char* key = nullptr;
                plist_t item = nullptr;
                plist_dict_next_item(node, iter, &key, &item);
                // A null item marks the end of the dictionary.
                if (!item) {
                    std::free(key);
                    break;
                }
                auto converted = fromNode(item);
                if (converted && key) dict.emplace(key, std::move(*converted));
                std::free(key);
            }
            // The iterator and each key are allocated by the library for the caller, so they are
            // released here with free(), apart from the tree.
            std::free(iter);
            return PlistValue(std::move(dict));
        }
        case PLIST_ARRAY: {
            PlistArray array;
            const uint32_t count = plist_array_get_size(node);
            array.reserve(count);
            for (uint32_t i = 0; i < count; ++i)
                if (auto converted = fromNode(plist_array_get_item(node, i))) array.push_back(std::move(*converted));
            return PlistValue(std::move(array));
        }
        case PLIST_STRING: {
            char* s = nullptr;
            plist_get_string_val(node, &s);
            PlistValue value(std::string(s ? s : ""));
            std::free(s);
            return value;
        }
        case PLIST_UINT: {
            std::uint64_t v = 0;
            plist_get_uint_val(node, &v);
            // Undoes the cast in toNode(): -1 is stored as 18446744073709551615 and comes back as
            // -1. An unsigned value above the signed 64-bit maximum therefore reads as negative.
            return PlistValue(static_cast<std::int64_t>(v));
        }
        case PLIST_REAL: {
            double v = 0;
            plist_get_real_val(node, &v);
            return PlistValue(v);
        }
        case PLIST_BOOLEAN: {
            uint8_t v = 0;
            plist_get_bool_val(node, &v);
            return PlistValue(v != 0);
        }
        case PLIST_DATA: {
            char* bytes = nullptr;
            uint64_t length = 0;
            plist_get_data_val(node, &bytes, &length);
            PlistData data(reinterpret_cast<std::uint8_t*>(bytes), reinterpret_cast<std::uint8_t*>(bytes) + length);
            std::free(bytes);
            return PlistValue(std::move(data));
        }
        default:
            // Dates and keyed-archive ids have no place in our values; they are left out.
            return std::nullopt;
    }
}

}  // namespace

std::optional<std::string> PlistValue::string() const {
    if (auto* s = std::get_if<std::string>(&storage_)) return *s;
    return std::nullopt;
}

// Matches the stored type exactly: a real 3.0 gives nothing here, and an integer gives nothing
// from real(). Use number() when either will do.
std::optional<std::int64_t> PlistValue::integer() const {
    if (auto* i = std::get_if<std::int64_t>(&storage_)) return *i;
    return std::nullopt;
}

std::optional<double> PlistValue::real() const {
    if (auto* d = std::get_if<double>(&storage_)) return *d;
    return std::nullopt;
}

// Integers beyond 2^53 in magnitude may be rounded, as a double cannot hold all of them.
std::optional<double> PlistValue::number() const {
    if (auto* d = std::get_if<double>(&storage_)) return *d;
    if (auto* i = std::get_if<std::int64_t>(&storage_)) return static_cast<double>(*i);
    return std::nullopt;
}

std::optional<bool> PlistValue::boolean() const {
    if (auto* b = std::get_if<bool>(&storage_)) return *b;
    return std::nullopt;
}

// Null means either that this is no dictionary or that the key is missing. The pointer leads into
// this value's own dictionary, so it must not be used after that entry is gone.
const PlistValue* PlistValue::find(std::string_view key) const {
    const auto* dict = dictionary();
    if (!dict) return nullptr;
    auto it = dict->find(key);
    return it == dict->end() ? nullptr : &it->second;
}

PlistData PlistValue::toBinary() const {
    PlistPtr root(toNode(*this));
    char* out = nullptr;
    uint32_t length = 0;
    plist_to_bin(root.get(), &out, &length);
    // Copied so that the library's buffer can go back through its own release function.
    PlistData bytes(reinterpret_cast<std::uint8_t*>(out), reinterpret_cast<std::uint8_t*>(out) + length);
    plist_to_bin_free(out);
    return bytes;
}

std::string PlistValue::toXML() const {
    PlistPtr root(toNode(*this));
    char* out = nullptr;
    uint32_t length = 0;
    plist_to_xml(root.get(), &out, &length);
    std::string text(out ? out : "", length);
    plist_to_xml_free(out);
    return text;
}

// The order matters: empty input is refused first, then the shape is checked before the library
// sees a byte, and only then is the tree built and converted. Each refusal is thrown as a
// DecodingError.
PlistValue PlistValue::parseBounded(const void* bytes, std::size_t size, const PlistLimits& limits) {
    if (!bytes || size == 0) throw DecodingError({}, "leer");
    PlistShape::check({static_cast<const std::uint8_t*>(bytes), size}, limits);
    // The library takes a 32-bit length: 4294967306 bytes would be cut to 10 by the cast below.
    // This matters once a caller's limits allow more than 4 GiB, since the shape check refuses
    // anything above maxBytes earlier.
    if (size > UINT32_MAX) throw DecodingError({}, "zu groß");
    plist_t node = nullptr;
    plist_from_memory(static_cast<const char*>(bytes), static_cast<uint32_t>(size), &node);
    if (!node) throw DecodingError({}, "keine lesbare Property-Liste");
    // Owned from here on, so the tree is freed on the throw below as well as on return.
    PlistPtr root(node);
    // The shape check bounded the depth: the conversion's recursion stays shallow.
    auto value = fromNode(node);
    // Reached when the root itself is of a type fromNode() leaves out, such as a lone date.
    if (!value) throw DecodingError({}, "keine lesbare Property-Liste");
    return std::move(*value);
}

// For callers that need no reason: a DecodingError becomes an empty result, while other
// exceptions, such as running out of memory, still pass through.
std::optional<PlistValue> PlistValue::parse(const void* bytes, std::size_t size) {
    try {
        return parseBounded(bytes, size);
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

}  // namespace fw
