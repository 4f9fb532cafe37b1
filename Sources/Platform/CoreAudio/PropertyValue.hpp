// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "CoreAudio/CoreAudioTypes.hpp"
#include "Foundation/PlistValue.hpp"

namespace fw {

/// The channel count of each stream of one scope, in stream order (a device's stream configuration).
struct StreamConfiguration {
    std::vector<std::uint32_t> channelsPerStream;

    std::uint32_t totalChannels() const;
    friend bool operator==(const StreamConfiguration&, const StreamConfiguration&) = default;
};

/// Which of a device's input (or output) streams one I/O procedure receives.
struct IOProcStreamUsage {
    std::uint64_t ioProc = 0;  // an AudioDeviceIOProcID
    std::vector<bool> streamIsOn;

    friend bool operator==(const IOProcStreamUsage&, const IOProcStreamUsage&) = default;
};

/// A property's value. The byte sizes the hardware layer reports for each kind are the platform's:
/// 4 per id, 16 per rate range, one reference for text, dictionaries and lists of text.
using PropertyValue = std::variant<std::uint32_t, std::int32_t, float, double, std::string,
                                   std::vector<AudioObjectID>, std::vector<AudioValueRange>, StreamConfiguration,
                                   PlistValue, std::vector<std::string>, IOProcStreamUsage>;

/// The byte size the hardware layer reports for `value`.
std::uint32_t propertyByteSize(const PropertyValue& value);

/// An I/O procedure of a device (0 = none).
using AudioDeviceIOProcID = std::uint64_t;

/// What qualifies a read: nothing, a process id ('id2p'), a bundle identifier ('bidp') or the I/O
/// procedure whose stream usage is asked for.
using PropertyQualifier = std::variant<std::monostate, std::int32_t, std::string, AudioDeviceIOProcID>;

}  // namespace fw
