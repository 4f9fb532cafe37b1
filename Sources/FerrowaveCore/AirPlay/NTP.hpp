// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>

#include "Foundation/Time.hpp"

/// NTP timestamps as AirPlay packets carry them: whole seconds since 1900-01-01 00:00 UTC in the upper
/// 32 bits, the fraction of a second in units of 2⁻³² s in the lower 32 bits (both wrapping).
namespace fw::NTP {

struct Parts {
    std::uint32_t seconds;
    std::uint32_t fraction;
    friend bool operator==(const Parts&, const Parts&) = default;
};

/// The wall clock now, as an NTP timestamp. Thread: any.
std::uint64_t now();

/// A wall-clock instant as an NTP timestamp (the fraction rounded down).
std::uint64_t fromWallTime(WallTime time);

/// How long `frames` frames at `rate` (never 0) last, in NTP units.
std::uint64_t duration(std::uint64_t frames, std::uint32_t rate);

Parts parts(std::uint64_t timestamp);

}  // namespace fw::NTP
