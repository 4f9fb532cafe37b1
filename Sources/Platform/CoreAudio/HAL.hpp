// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "CoreAudio/CoreAudioTypes.hpp"
#include "CoreAudio/PropertyValue.hpp"
#include "Foundation/UUID.hpp"

namespace fw {

class DispatchQueue;

/// The audio hardware layer as the program calls it: objects with properties and listeners, I/O
/// procedures, aggregate devices and process taps. On this machine the layer is served by the
/// simulated hardware (SimulatedHardware.hpp); the program never sees the difference.
///
/// Every call returns a status (HALStatus); nothing throws. Thread: any but an I/O block (see
/// AudioDeviceIOBlock); listeners are called on the queue they were registered with.
namespace HAL {

bool hasProperty(AudioObjectID object, const AudioObjectPropertyAddress& address);

OSStatus isPropertySettable(AudioObjectID object, const AudioObjectPropertyAddress& address, bool& settable);

/// The property's size in bytes as the platform reports it (4 per id, 16 per range, …).
OSStatus getPropertyDataSize(AudioObjectID object, const AudioObjectPropertyAddress& address, std::uint32_t& size,
                             const PropertyQualifier& qualifier = {});

OSStatus getPropertyData(AudioObjectID object, const AudioObjectPropertyAddress& address, PropertyValue& value,
                         const PropertyQualifier& qualifier = {});

OSStatus setPropertyData(AudioObjectID object, const AudioObjectPropertyAddress& address,
                         const PropertyValue& value);

/// Reads a property of a known type; a value of another type reads as badPropertySize.
template <typename T>
OSStatus getProperty(AudioObjectID object, const AudioObjectPropertyAddress& address, T& out,
                     const PropertyQualifier& qualifier = {}) {
    PropertyValue value;
    const OSStatus status = getPropertyData(object, address, value, qualifier);
    if (status != HALStatus::noError) return status;
    auto* typed = std::get_if<T>(&value);
    if (!typed) return HALStatus::badPropertySize;
    out = std::move(*typed);
    return HALStatus::noError;
}

/// A property listener: called with the addresses that changed in one notification. Its identity
/// (the pointer) is what registers and unregisters it, so keep the same object for both.
using PropertyListenerBlock = std::function<void(std::span<const AudioObjectPropertyAddress> changed)>;
using PropertyListener = std::shared_ptr<const PropertyListenerBlock>;

inline PropertyListener makePropertyListener(PropertyListenerBlock block) {
    return std::make_shared<const PropertyListenerBlock>(std::move(block));
}

/// Registers `listener` for `address` (wildcard scope and element match any) on `object`; it is
/// called on `queue`. One change that touches several addresses the listener watches reaches it as one
/// call. A listener removed before a queued call runs is not called.
OSStatus addPropertyListener(AudioObjectID object, const AudioObjectPropertyAddress& address, DispatchQueue& queue,
                             const PropertyListener& listener);
OSStatus removePropertyListener(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                DispatchQueue& queue, const PropertyListener& listener);

// --- I/O procedures -----------------------------------------------------------------------------------

/// Called once per I/O cycle of the device with its input (one interleaved float buffer per input
/// stream; a stream switched off for this procedure keeps its slot with null data) and an output list
/// to fill (zeroed; one buffer per output stream).
/// Thread: the device's I/O thread (real time). Must not: call the hardware layer, which refuses it
/// with illegalOperation, except to stop its own device.
using AudioDeviceIOBlock =
    std::function<void(const AudioTimeStamp* now, const AudioBufferList* inputData, const AudioTimeStamp* inputTime,
                       AudioBufferList* outputData, const AudioTimeStamp* outputTime)>;

OSStatus createIOProcIDWithBlock(AudioObjectID device, AudioDeviceIOBlock block, AudioDeviceIOProcID& procID);
/// Stops the procedure if it runs, then forgets it; when it returns, the block is not running and has
/// been let go of.
OSStatus destroyIOProcID(AudioObjectID device, AudioDeviceIOProcID procID);
/// Starts calling the procedure every cycle.
OSStatus startDevice(AudioObjectID device, AudioDeviceIOProcID procID);
/// Stops calling the procedure; when it returns, no cycle calls it any more. Called by a procedure of
/// the device from inside its cycle, it takes effect after that cycle.
OSStatus stopDevice(AudioObjectID device, AudioDeviceIOProcID procID);

// --- Aggregate devices -------------------------------------------------------------------------------

/// Creates an aggregate device from its description: "name", "uid", "private" (1), "master" (clock
/// sub-device uid), "stacked" (1: every sub-device plays the same channels), "subdevices" ([{"uid",
/// "drift"}]), "tapautostart" and "taps" ([{"uid", "drift"}]). Sub-devices that do not exist contribute
/// nothing. Its input streams are the sub-devices' input streams in sub-device order, then one stereo
/// stream per tap; its output streams are the sub-devices' output streams in order.
OSStatus createAggregateDevice(const PlistDictionary& description, AudioObjectID& device);
OSStatus destroyAggregateDevice(AudioObjectID device);

// --- Process taps ------------------------------------------------------------------------------------

/// What a process tap does to the sound of the processes it taps.
enum class TapMuteBehavior : std::int32_t { unmuted = 0, mutedWhenTapped = 1, muted = 2 };

/// What a process tap captures. Its uid, by which aggregates list it, is `uuid`'s upper-case text.
struct ProcessTapDescription {
    enum class Kind { stereoMixdown, stereoGlobalExcluding, deviceStream };

    Kind kind = Kind::stereoMixdown;
    /// The tapped processes (stereoMixdown) or the processes left out (stereoGlobalExcluding).
    std::vector<AudioObjectID> processes;
    /// Programs tapped with `processes` by the identifier the audio system reports for their processes,
    /// whichever of their processes run now or start later (stereoMixdown).
    std::vector<std::string> bundleIDs;
    /// The device and output stream of a deviceStream tap.
    std::string deviceUID;
    int stream = 0;
    bool isPrivate = true;
    TapMuteBehavior muteBehavior = TapMuteBehavior::unmuted;
    UUID uuid = UUID::random();

    static ProcessTapDescription stereoMixdown(std::vector<AudioObjectID> processes);
    static ProcessTapDescription stereoGlobalTap(std::vector<AudioObjectID> excluding);
    static ProcessTapDescription deviceOutputStream(std::string deviceUID, int stream);

    /// Whether the process (its object and reported identifier) is among `processes` or `bundleIDs`.
    bool lists(AudioObjectID process, std::string_view bundleID) const;
};

OSStatus createProcessTap(const ProcessTapDescription& description, AudioObjectID& tap);
OSStatus destroyProcessTap(AudioObjectID tap);

}  // namespace HAL
}  // namespace fw
