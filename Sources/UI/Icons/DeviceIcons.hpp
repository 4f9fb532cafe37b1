// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <string_view>

#include "FerrowaveCore/Devices/AudioDevice.hpp"

/// The symbol of an audio device, for its use as an output and as an input, from its transport and
/// name. Stateless. Thread: any.
namespace fw::DeviceIcons {

/// Virtual-looking devices (transport 'virt', or "ferrowave", "blackhole", "aggregate", "loopback" in
/// the name) "square.on.square"; AirPlay "airplay.audio"; HDMI and DisplayPort
/// "tv.and.hifispeaker.fill"; headphones by name "headphones"; else "speaker.wave.2.fill".
std::string_view outputSymbol(const AudioDevice& device);
/// Virtual-looking "square.on.square"; capture devices by name ("elgato", "capture", "hdmi", "cam")
/// "cable.connector"; with input channels "mic.fill"; else "waveform".
std::string_view inputSymbol(const AudioDevice& device);

}  // namespace fw::DeviceIcons
