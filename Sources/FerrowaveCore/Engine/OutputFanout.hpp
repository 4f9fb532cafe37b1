// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "CoreAudio/CoreAudioTypes.hpp"
#include "FerrowaveCore/Devices/AudioDevice.hpp"

namespace fw {

class AudioUnit;

/// Which client channel of the engine's output each channel of the patch's output aggregate plays: as
/// a fan-out (every output device plays the same stereo mix on its first two channels) or as a layout
/// (each output device plays its own block of a multi-channel mix). The aggregate's channel order is
/// the outputs in order with all their output channels, then the inputs, then the clock; uids that
/// name no present device have no channels. Stateless. Thread: main queue.
namespace OutputFanout {

struct Result {
    enum class Kind { applied, failed, notNeeded };
    Kind kind = Kind::notNeeded;
    int targets = 0;      // applied: the number of output uids
    int channels = 0;     // applied: the length of the map
    OSStatus status = 0;  // failed

    static Result applied(int targets, int channels) { return {Kind::applied, targets, channels, 0}; }
    static Result failed(OSStatus status) { return {Kind::failed, 0, 0, status}; }
    static Result notNeeded() { return {}; }
    friend bool operator==(const Result&, const Result&) = default;
};

std::vector<std::int32_t> channelMap(const std::vector<std::string>& outputUIDs,
                                     const std::vector<std::string>& inputUIDs,
                                     const std::optional<std::string>& clockUID,
                                     const std::vector<AudioDevice>& devices);

/// `channelCounts[i]` client channels for output i (2 where the list is shorter); a block is consumed
/// whether or not its device is present.
std::vector<std::int32_t> layoutChannelMap(const std::vector<std::string>& outputUIDs,
                                           const std::vector<int>& channelCounts,
                                           const std::vector<std::string>& inputUIDs,
                                           const std::optional<std::string>& clockUID,
                                           const std::vector<AudioDevice>& devices);

/// Sets the fan-out map on the output unit, over the current device list. Not needed (unit untouched)
/// without outputs or with one output that is not an AirPlay target.
Result apply(AudioUnit& outputUnit, const std::vector<std::string>& outputUIDs,
             const std::vector<std::string>& inputUIDs, const std::optional<std::string>& clockUID);
Result applyLayout(AudioUnit& outputUnit, const std::vector<std::string>& outputUIDs,
                   const std::vector<int>& channelCounts, const std::vector<std::string>& inputUIDs,
                   const std::optional<std::string>& clockUID);

}  // namespace OutputFanout

/// Public stacked aggregate devices ("multi-output groups") the user makes from several outputs; other
/// programs see each as one device. Only groups made here are ever destroyed. Thread: main queue.
namespace OutputGroups {

inline constexpr std::string_view uidPrefix = "design.kelvane.ferrowave.group.";

/// The new group's uid; nothing for an empty list or when the hardware layer refuses.
std::optional<std::string> create(const std::string& name, const std::vector<std::string>& deviceUIDs);
/// True when a group with this uid existed and was destroyed.
bool destroy(const std::string& uid);

}  // namespace OutputGroups
}  // namespace fw
