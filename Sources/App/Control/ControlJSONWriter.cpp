// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/Control/ControlJSONWriter.hpp"

#include <charconv>
#include <cmath>

namespace fw {

// Builds a JSON text by appending, with commas placed by this one function, which runs before each
// value and key. The stack of open containers remembers whether a comma is due, and a flag set by
// a key suppresses it for the value that follows. The caller must balance begin and end calls and
// put a key before each member's value; nothing here checks that.
void ControlJSONWriter::separate() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!started_.empty()) {
        if (started_.back()) out_ += ',';
        started_.back() = true;
    }
}

void ControlJSONWriter::beginObject() {
    separate();
    out_ += '{';
    started_.push_back(false);
}

void ControlJSONWriter::endObject() {
    // The parent was already marked as filled when this container began, so its next sibling gets
    // a comma.
    started_.pop_back();
    out_ += '}';
}

void ControlJSONWriter::beginArray() {
    separate();
    out_ += '[';
    started_.push_back(false);
}

void ControlJSONWriter::endArray() {
    started_.pop_back();
    out_ += ']';
}

void ControlJSONWriter::key(std::string_view name) {
    // Writing the name as a string places the comma before it. Key "a", integer 1, key "b",
    // boolean true inside an object give {"a":1,"b":true}.
    string(name);
    out_ += ':';
    afterKey_ = true;
}

void ControlJSONWriter::string(std::string_view text) {
    separate();
    static constexpr char hex[] = "0123456789abcdef";
    out_ += '"';
    for (const char c : text) {
        switch (c) {
            case '"': out_ += "\\\""; break;
            case '\\': out_ += "\\\\"; break;
            case '/': out_ += escapeSlashes_ ? "\\/" : "/"; break;
            case '\b': out_ += "\\b"; break;
            case '\f': out_ += "\\f"; break;
            case '\n': out_ += "\\n"; break;
            case '\r': out_ += "\\r"; break;
            case '\t': out_ += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    out_ += "\\u00";
                    out_ += hex[(c >> 4) & 0xF];
                    out_ += hex[c & 0xF];
                } else {
                    out_ += c;
                }
        }
    }
    out_ += '"';
}

void ControlJSONWriter::boolean(bool value) {
    separate();
    out_ += value ? "true" : "false";
}

void ControlJSONWriter::float32(float value) {
    // Thrown before separate, so neither a comma nor the key flag changes.
    if (!std::isfinite(value)) throw EncodingFailure();
    separate();
    char buffer[32];
    // The float overload gives the shortest text that reads back as the same float; widened to
    // double first, 0.1 would come out as 0.10000000149011612.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out_.append(buffer, result.ptr);
}

void ControlJSONWriter::float64(double value) {
    if (!std::isfinite(value)) throw EncodingFailure();
    separate();
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out_.append(buffer, result.ptr);
}

void ControlJSONWriter::integer(std::int64_t value) {
    separate();
    // The longest value, the lowest 64-bit integer, takes 20 characters with its sign.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out_.append(buffer, result.ptr);
}

void ControlJSONWriter::unsignedInteger(std::uint64_t value) {
    separate();
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out_.append(buffer, result.ptr);
}

}  // namespace fw
