// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "CoreAudio/CoreAudioTypes.hpp"
#include "Foundation/PlistValue.hpp"

namespace fw {

/// Why a private aggregate device could not be made. `description()` is the user text.
class AggregateDeviceError : public std::exception {
public:
    enum class Kind { deviceNotFound, creationFailed };

    static AggregateDeviceError deviceNotFound(std::string uid);
    static AggregateDeviceError creationFailed(OSStatus status);

    Kind kind() const noexcept { return kind_; }
    const std::string& uid() const noexcept { return uid_; }
    OSStatus status() const noexcept { return status_; }
    std::string description() const;
    const char* what() const noexcept override { return description_.c_str(); }

private:
    AggregateDeviceError(Kind kind, std::string uid, OSStatus status);

    Kind kind_;
    std::string uid_;
    OSStatus status_;
    std::string description_;
};

/// Owns one private aggregate device of the hardware layer for as long as it lives: made from device
/// and tap uids in the constructor, destroyed with the object. The owner stops the audio running on
/// it before letting it go.
/// Thread: the owner's (the main queue for the engine and the input bridge).
class AggregateDevice {
public:
    /// Sub-devices are the outputs (without "airplay:" targets), then the inputs, then the clock;
    /// the master is the clock, else the first output, else the first input. Aggregates of one master
    /// and one `clockGroup` run in one cycle, capture first. Throws AggregateDeviceError.
    AggregateDevice(const std::vector<std::string>& inputUIDs, const std::vector<std::string>& outputUIDs,
                    const std::vector<std::string>& tapUIDs, const std::optional<std::string>& clockUID,
                    const std::string& name, bool tapAutoStart, const std::string& clockGroup = {});
    /// One input, one output, no taps, no clock, tap auto-start on.
    AggregateDevice(const std::string& inputUID, const std::string& outputUID, const std::string& name);
    /// The given inputs, one output, no taps, no clock, tap auto-start on.
    AggregateDevice(const std::vector<std::string>& inputUIDs, const std::string& outputUID, const std::string& name);
    ~AggregateDevice();
    AggregateDevice(const AggregateDevice&) = delete;
    AggregateDevice& operator=(const AggregateDevice&) = delete;

    AudioObjectID deviceID() const noexcept { return deviceID_; }
    const std::string& uid() const noexcept { return uid_; }

    static constexpr std::string_view uidPrefix = "design.kelvane.ferrowave.aggregate.";

private:
    AudioObjectID deviceID_ = kAudioObjectUnknown;
    std::string uid_;
};

}  // namespace fw
