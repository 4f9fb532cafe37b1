// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

namespace fw {

/// Watches the system for HID devices coming and going until it goes.
class HIDWatch {
public:
    virtual ~HIDWatch() = default;
};

}  // namespace fw
