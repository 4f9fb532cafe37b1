// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FerrowaveCore/Devices/AudioDevice.hpp"
#include "Foundation/Signal.hpp"

namespace fw {

class AudioDeviceListWatcher;

/// The system's outputs as the system output row shows them: every device with output channels in the
/// hardware layer's order, the default output, and the operations on them (make a device the default,
/// create and destroy output groups). It reads the devices when made and again whenever the hardware
/// layer reports a change of the device list or of a default output, and tells only what differs.
/// Thread: main queue for every member.
class SystemOutputStore {
public:
    SystemOutputStore();
    ~SystemOutputStore();
    SystemOutputStore(const SystemOutputStore&) = delete;
    SystemOutputStore& operator=(const SystemOutputStore&) = delete;

    const std::vector<AudioDevice>& outputs() const noexcept { return outputs_; }
    /// The default output's uid; none when the system has none.
    const std::optional<std::string>& defaultUID() const noexcept { return defaultUID_; }

    /// After the list of outputs changed (a device came or went, or one of its fields changed).
    Signal<> outputsChanged;
    /// After the default output changed, with its new uid.
    Signal<const std::optional<std::string>&> defaultUIDChanged;

    /// Makes the output the default; false when the hardware layer refuses.
    bool setDefaultOutput(const std::string& uid);
    /// A new output group of these devices under the name; its uid, or none when refused.
    std::optional<std::string> createGroup(const std::string& name, const std::vector<std::string>& deviceUIDs);
    /// Destroys one of the program's output groups; false when there was none with the uid.
    bool destroyGroup(const std::string& uid);

private:
    /// Reads the devices and the default output and tells what differs from the last reading.
    void reread();
    void setDefaultUID(std::optional<std::string> uid);

    std::vector<AudioDevice> outputs_;
    std::optional<std::string> defaultUID_;
    std::unique_ptr<AudioDeviceListWatcher> watcher_;
};

}  // namespace fw
