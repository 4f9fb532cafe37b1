// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <span>

#include "HID/IOReturn.hpp"

namespace fw {

/// An opened HID device. Input reports arrive through the callbacks given at opening, on a thread of
/// the system's; when the connection goes, no callback runs any more.
class HIDConnection {
public:
    virtual ~HIDConnection() = default;
    /// Sends one output report (report id 0). Thread: any, one at a time.
    virtual IOReturn write(std::span<const std::uint8_t> report) = 0;
};

}  // namespace fw
