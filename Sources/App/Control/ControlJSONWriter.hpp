// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace fw {

/// Writes the control API's JSON: compact, every "/" escaped, numbers in their shortest decimal form (a
/// Float as a 32-bit value: 0.1 as "0.1"; whole values without a fraction; exponents for very large and
/// very small magnitudes), UUIDs as given. Keys are written in the order the caller puts them: the
/// record writers put them sorted. A number that is not finite fails the whole document.
/// Thread: any; one writer per document.
class ControlJSONWriter {
public:
    /// A number that is not finite was put; nothing of the document may be sent.
    class EncodingFailure : public std::runtime_error {
    public:
        EncodingFailure() : std::runtime_error("a number that is not finite has no JSON form") {}
    };

    /// `escapeSlashes` off writes "/" as it is (the debug server's answers).
    explicit ControlJSONWriter(bool escapeSlashes = true) : escapeSlashes_(escapeSlashes) {}

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    /// The next member's key; its value follows.
    void key(std::string_view name);

    void string(std::string_view text);
    void boolean(bool value);
    void float32(float value);
    void float64(double value);
    void integer(std::int64_t value);
    void unsignedInteger(std::uint64_t value);

    std::string take() { return std::move(out_); }
    const std::string& text() const noexcept { return out_; }

private:
    void separate();

    std::string out_;
    /// One entry per open object or array: whether it holds a value yet.
    std::vector<bool> started_;
    bool afterKey_ = false;
    bool escapeSlashes_ = true;
};

}  // namespace fw
