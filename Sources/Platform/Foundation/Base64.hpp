// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// Standard Base64 (RFC 4648 alphabet, "=" padding), the form binary data takes in JSON records.
namespace fw::Base64 {

std::string encode(const std::vector<std::uint8_t>& data);

/// Decodes padded Base64; any other character, a missing pad or a bad length yields nothing.
std::optional<std::vector<std::uint8_t>> decode(std::string_view text);

}  // namespace fw::Base64
