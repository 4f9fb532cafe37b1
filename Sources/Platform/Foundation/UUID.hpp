// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace fw {

/// A 128-bit universally unique identifier. Written as 36 upper-case characters
/// ("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"); read in any case.
class UUID {
public:
    /// The nil UUID (all zero).
    constexpr UUID() = default;
    explicit constexpr UUID(const std::array<std::uint8_t, 16>& bytes) : bytes_(bytes) {}

    /// A random (version 4) UUID from the system's secure random source. Thread: any.
    static UUID random();

    /// Parses the 8-4-4-4-12 hexadecimal form in any case; anything else yields nothing.
    static std::optional<UUID> fromString(std::string_view text);

    /// The 36-character upper-case form.
    std::string uuidString() const;

    const std::array<std::uint8_t, 16>& bytes() const noexcept { return bytes_; }
    bool isNil() const noexcept { return *this == UUID(); }

    friend constexpr auto operator<=>(const UUID&, const UUID&) = default;

private:
    std::array<std::uint8_t, 16> bytes_{};
};

}  // namespace fw

template <>
struct std::hash<fw::UUID> {
    std::size_t operator()(const fw::UUID& id) const noexcept;
};
