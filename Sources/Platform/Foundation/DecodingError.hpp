// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace fw {

/// A record that cannot be read from JSON: where it failed — the keys and indices from the value that
/// was asked for down to the bad one ("sources[1].duckRule.id") — and why.
class DecodingError : public std::runtime_error {
public:
    DecodingError(std::string codingPath, std::string reason);

    /// Empty when the value asked for is itself the bad one.
    const std::string& codingPath() const noexcept { return codingPath_; }
    const std::string& reason() const noexcept { return reason_; }
    /// "<path>: <reason>", or the reason alone.
    std::string description() const { return what(); }

    /// The same error seen from one level up: `component` (a key, or an index written "[2]") goes in
    /// front of the path.
    DecodingError within(std::string_view component) const;

private:
    std::string codingPath_;
    std::string reason_;
};

}  // namespace fw
