// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CoreAudio/CoreAudioTypes.hpp"
#include "FerrowaveCore/Engine/EngineTuning.hpp"

namespace fw {

/// One audio device as seen when the list was read. Equality covers every field, so a device whose
/// rate or channel count changed compares unequal to its earlier record.
struct AudioDevice {
    AudioObjectID id = kAudioObjectUnknown;
    std::string uid;
    std::string name;
    int inputChannels = 0;
    int outputChannels = 0;
    /// Nominal rate in Hz; 0 when it could not be read.
    double sampleRate = 0;
    /// Transport four-character code; 0 when it could not be read.
    std::uint32_t transportType = 0;

    bool isInput() const { return inputChannels > 0; }
    bool isOutput() const { return outputChannels > 0; }
    bool isAirPlay() const { return transportType == HALTransport::airPlay; }
    bool isVirtual() const { return transportType == HALTransport::virtualDevice; }
    bool isBluetooth() const {
        return transportType == HALTransport::bluetooth || transportType == HALTransport::bluetoothLE;
    }
    /// One of the program's output groups.
    bool isOutputGroup() const { return uid.starts_with("design.kelvane.ferrowave.group."); }

    friend bool operator==(const AudioDevice&, const AudioDevice&) = default;
};

/// The device list and the system defaults. Stateless; a failed hardware call gives an empty or
/// neutral result and is not logged. Thread: any.
namespace AudioDeviceLister {

/// Every device in the hardware layer's order; devices whose uid or name cannot be read are left out.
std::vector<AudioDevice> allDevices();
/// The device with this uid, read alone (as allDevices() lists it): its cost does not grow with the
/// number of devices.
std::optional<AudioDevice> device(std::string_view uid);
/// The object of the device with this uid, without reading anything else of it.
std::optional<AudioObjectID> deviceID(std::string_view uid);
std::optional<std::string> defaultOutputUID();
std::optional<std::string> defaultInputUID();
/// Makes the first listed device with this uid and output channels the default output.
bool setDefaultOutput(std::string_view uid);
/// Makes the first listed device with this uid and input channels the default input.
bool setDefaultInput(std::string_view uid);
/// Total channels of the device's streams in `scope` (HALScope::input or ::output); 0 on failure.
int channelCount(AudioObjectID device, std::uint32_t scope);
/// Channels of each stream in `scope`, in stream order; empty on failure.
std::vector<int> streamChannels(AudioObjectID device, std::uint32_t scope);
/// The kernel's path of the hardware behind the device, when the audio system reports one.
std::optional<std::string> sysfsPath(AudioObjectID device);

}  // namespace AudioDeviceLister
}  // namespace fw

template <>
struct std::hash<fw::AudioDevice> {
    std::size_t operator()(const fw::AudioDevice& d) const noexcept;
};
