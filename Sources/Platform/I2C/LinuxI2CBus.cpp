// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "I2C/LinuxI2CBus.hpp"

#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace fw {

// Carries transfers over one descriptor of an adapter node, opened here and closed by the
// destructor. Both transfers go through `select` first, which remembers the chip chosen last.
std::shared_ptr<I2CBus> LinuxI2CBus::open(const std::string& adapter, std::string* error) {
    const std::string node = "/dev/" + adapter;
    const int fd = ::open(node.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = node + ": " + std::strerror(errno);
        return nullptr;
    }
    return std::shared_ptr<I2CBus>(new LinuxI2CBus(fd));
}

LinuxI2CBus::~LinuxI2CBus() { ::close(fd_); }

bool LinuxI2CBus::select(std::uint8_t address) {
    // The initial -1 matches no 8-bit address, so the first transfer reaches the ioctl. A refused
    // choice leaves `selected_` as it was, and the next call for that chip tries again.
    if (selected_ == address) return true;
    if (::ioctl(fd_, I2C_SLAVE, static_cast<long>(address)) < 0) return false;
    selected_ = address;
    return true;
}

bool LinuxI2CBus::write(std::uint8_t address, std::span<const std::uint8_t> bytes) {
    // A short count fails like an error does.
    return select(address) && ::write(fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

bool LinuxI2CBus::read(std::uint8_t address, std::span<std::uint8_t> buffer) {
    return select(address) && ::read(fd_, buffer.data(), buffer.size()) == static_cast<ssize_t>(buffer.size());
}

}  // namespace fw
