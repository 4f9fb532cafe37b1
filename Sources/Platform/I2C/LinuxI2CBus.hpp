// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <memory>
#include <string>

#include "I2C/I2CBus.hpp"

namespace fw {

/// An I2C bus through the kernel's i2c-dev interface (/dev/i2c-N, needing the i2c-dev module and read
/// and write access to the node); the chip is chosen with I2C_SLAVE before each transfer to another.
/// Thread: one at a time.
class LinuxI2CBus final : public I2CBus {
public:
    /// Opens "/dev/<adapter>" ("i2c-5"); none when it cannot be opened, with the reason in `error`.
    static std::shared_ptr<I2CBus> open(const std::string& adapter, std::string* error = nullptr);
    ~LinuxI2CBus() override;

    bool write(std::uint8_t address, std::span<const std::uint8_t> bytes) override;
    bool read(std::uint8_t address, std::span<std::uint8_t> buffer) override;

private:
    explicit LinuxI2CBus(int fd) : fd_(fd) {}
    bool select(std::uint8_t address);

    int fd_;
    int selected_ = -1;
};

}  // namespace fw
