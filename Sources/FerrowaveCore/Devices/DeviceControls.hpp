// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "CoreAudio/CoreAudioTypes.hpp"

/// One small stateless namespace per kind of device control. Every failure of the hardware layer
/// becomes a neutral result (nothing, false, empty) and is not logged. `scope` is HALScope::input or
/// HALScope::output. Thread: any.
namespace fw {

/// Volume through the master element when it is settable, else through the settable channel elements
/// (channels 1…16 are probed).
namespace DeviceVolume {
bool isSupported(AudioObjectID device, std::uint32_t scope);
/// At least two settable channel elements and no master.
bool supportsChannelSplit(AudioObjectID device, std::uint32_t scope);
/// The mean of the readable settable elements.
std::optional<float> get(AudioObjectID device, std::uint32_t scope);
/// Writes `value` clamped to 0…1 to every settable element; true when one took it. NaN writes nothing.
bool set(AudioObjectID device, float value, std::uint32_t scope);
/// Per-channel values; empty unless the device supports a channel split.
std::vector<float> channelValues(AudioObjectID device, std::uint32_t scope);
/// Writes one channel (0-based) of a channel-split device, clamped like set().
bool setChannel(AudioObjectID device, int channel, float value, std::uint32_t scope);
}  // namespace DeviceVolume

namespace DeviceMute {
std::optional<bool> get(AudioObjectID device, std::uint32_t scope);
bool set(AudioObjectID device, bool muted, std::uint32_t scope);
}  // namespace DeviceMute

namespace DeviceSampleRate {
/// Ascending, without duplicates: single-rate ranges as they are, wider ranges as the standard rates
/// 44.1, 48, 88.2, 96, 176.4 and 192 kHz they contain.
std::vector<double> available(AudioObjectID device);
bool isSettable(AudioObjectID device);
bool set(AudioObjectID device, double rate);
}  // namespace DeviceSampleRate

namespace DevicePlayThru {
bool isSupported(AudioObjectID device);
std::optional<bool> get(AudioObjectID device);
bool set(AudioObjectID device, bool enabled);
}  // namespace DevicePlayThru

namespace DeviceRunning {
/// Whether some process does I/O on the device; also true when that cannot be read.
bool somewhere(AudioObjectID device);
}  // namespace DeviceRunning

namespace DeviceTransport {
bool isBluetooth(AudioObjectID device);
}  // namespace DeviceTransport

namespace DeviceBufferSize {
/// The I/O buffer size in frames; nothing when unreadable or 0.
std::optional<int> get(AudioObjectID device);
bool set(AudioObjectID device, std::uint32_t frames);
}  // namespace DeviceBufferSize

}  // namespace fw
