// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QWidget>
#include <optional>
#include <string_view>

#include "FerrowaveCore/Devices/AudioDevice.hpp"

namespace fw {

/// One audio device in a device menu: its symbol for the direction the menu offers it for, the other
/// direction's symbol dimmed when it also works that way, and its name.
/// Thread: GUI thread.
class DeviceMenuLabel final : public QWidget {
public:
    enum class Direction { input, output };

    DeviceMenuLabel(AudioDevice device, Direction direction, QWidget* parent = nullptr);

    /// The primary symbol and, for a device with inputs and outputs, the other direction's.
    static std::pair<std::string_view, std::optional<std::string_view>> symbols(const AudioDevice& device,
                                                                               Direction direction);
};

}  // namespace fw
