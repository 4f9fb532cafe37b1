// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <span>

namespace fw {

/// One I2C bus, as far as the program talks over it: plain transfers to a chip at a 7-bit address.
/// Thread: one at a time.
class I2CBus {
public:
    virtual ~I2CBus() = default;

    /// Sends `bytes` to the chip; true when the bus took all of them.
    virtual bool write(std::uint8_t address, std::span<const std::uint8_t> bytes) = 0;
    /// Reads exactly `buffer.size()` bytes from the chip; true when it delivered them.
    virtual bool read(std::uint8_t address, std::span<std::uint8_t> buffer) = 0;
};

}  // namespace fw
