// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

/// The USB location of a device: which port of which bus it is plugged into. A microphone's audio
/// device and its HID interface sit on one USB device and so share it, which is how an audio input is
/// paired with its DSP controller. Thread: any.
namespace fw::USBLocation {

/// The location id of the USB device in a kernel device path: the last path component naming a USB
/// device, "<bus>-<port>[.<port>…]" (the kernel's name for bus, root-hub port and the ports of the hubs
/// behind it, as in ".../usb1/1-3/1-3.2/1-3.2:1.0/sound/card2"). The bus goes into the top byte and
/// each port, from the root on, into the next byte down, so every physical port has its own id.
/// None when the path names no USB device, or a bus or port outside 1…255, or more than seven ports.
std::optional<std::uint64_t> locationID(std::string_view sysfsPath);

}  // namespace fw::USBLocation
