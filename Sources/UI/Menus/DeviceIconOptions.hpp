// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <string>
#include <vector>

namespace fw {

/// One symbol offered for a patch's virtual device: its name and its localised label.
struct DeviceIconOption {
    std::string symbol;
    std::string label;
};

/// The sixteen symbols a patch's virtual device can show, in menu order (made once, localised then).
/// Thread: GUI thread.
const std::vector<DeviceIconOption>& deviceIconOptions();

}  // namespace fw
