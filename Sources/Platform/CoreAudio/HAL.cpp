// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "CoreAudio/HAL.hpp"

#include <algorithm>

#include "CoreAudio/AudioBackend.hpp"

namespace fw::HAL {
namespace {

// Passes the hardware-layer calls on to the back end that is current, and builds and queries the
// descriptions of process taps. The back end is looked up anew on each call and nothing is kept
// here, so an object or procedure id goes to whichever back end is current at that moment.
// Statuses and out-parameters come straight from it. A description is built by one of the
// factories, may be adjusted by the caller, and is then handed to createProcessTap.
AudioBackend& backend() { return AudioBackends::current(); }

}  // namespace

bool hasProperty(AudioObjectID object, const AudioObjectPropertyAddress& address) {
    return backend().hasProperty(object, address);
}

OSStatus isPropertySettable(AudioObjectID object, const AudioObjectPropertyAddress& address, bool& settable) {
    return backend().isPropertySettable(object, address, settable);
}

OSStatus getPropertyDataSize(AudioObjectID object, const AudioObjectPropertyAddress& address, std::uint32_t& size,
                             const PropertyQualifier& qualifier) {
    return backend().getPropertyDataSize(object, address, size, qualifier);
}

OSStatus getPropertyData(AudioObjectID object, const AudioObjectPropertyAddress& address, PropertyValue& value,
                         const PropertyQualifier& qualifier) {
    return backend().getPropertyData(object, address, value, qualifier);
}

OSStatus setPropertyData(AudioObjectID object, const AudioObjectPropertyAddress& address,
                         const PropertyValue& value) {
    return backend().setPropertyData(object, address, value);
}

OSStatus addPropertyListener(AudioObjectID object, const AudioObjectPropertyAddress& address, DispatchQueue& queue,
                             const PropertyListener& listener) {
    return backend().addPropertyListener(object, address, queue, listener);
}

OSStatus removePropertyListener(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                DispatchQueue& queue, const PropertyListener& listener) {
    return backend().removePropertyListener(object, address, queue, listener);
}

// The block arrives by value and is moved on, so what it captures is not copied a second time
// here.
OSStatus createIOProcIDWithBlock(AudioObjectID device, AudioDeviceIOBlock block, AudioDeviceIOProcID& procID) {
    return backend().createIOProcIDWithBlock(device, std::move(block), procID);
}

OSStatus destroyIOProcID(AudioObjectID device, AudioDeviceIOProcID procID) {
    return backend().destroyIOProcID(device, procID);
}

OSStatus startDevice(AudioObjectID device, AudioDeviceIOProcID procID) { return backend().startDevice(device, procID); }

OSStatus stopDevice(AudioObjectID device, AudioDeviceIOProcID procID) { return backend().stopDevice(device, procID); }

OSStatus createAggregateDevice(const PlistDictionary& description, AudioObjectID& device) {
    return backend().createAggregateDevice(description, device);
}

OSStatus destroyAggregateDevice(AudioObjectID device) { return backend().destroyAggregateDevice(device); }

OSStatus createProcessTap(const ProcessTapDescription& description, AudioObjectID& tap) {
    return backend().createProcessTap(description, tap);
}

OSStatus destroyProcessTap(AudioObjectID tap) { return backend().destroyProcessTap(tap); }

// Fields not set here keep their defaults: private, unmuted and a fresh random uuid, so two calls
// with the same processes describe taps with different uids.
ProcessTapDescription ProcessTapDescription::stereoMixdown(std::vector<AudioObjectID> processes) {
    ProcessTapDescription d;
    d.kind = Kind::stereoMixdown;
    d.processes = std::move(processes);
    return d;
}

// Here `processes` holds the ones left out; an empty list leaves out none.
ProcessTapDescription ProcessTapDescription::stereoGlobalTap(std::vector<AudioObjectID> excluding) {
    ProcessTapDescription d;
    d.kind = Kind::stereoGlobalExcluding;
    d.processes = std::move(excluding);
    return d;
}

// `kind` is not consulted: for a stereoGlobalExcluding tap, true means the process is left out. An
// empty identifier matches by object id alone. With processes {41} and bundleIDs {"a.b"}, (57,
// "a.b") is listed through its identifier, while (57, "") is not.
bool ProcessTapDescription::lists(AudioObjectID process, std::string_view bundleID) const {
    return std::find(processes.begin(), processes.end(), process) != processes.end() ||
           (!bundleID.empty() && std::find(bundleIDs.begin(), bundleIDs.end(), bundleID) != bundleIDs.end());
}

// `processes` and `bundleIDs` stay empty, so lists() is false for every process unless the caller
// fills them.
ProcessTapDescription ProcessTapDescription::deviceOutputStream(std::string deviceUID, int stream) {
    ProcessTapDescription d;
    d.kind = Kind::deviceStream;
    d.deviceUID = std::move(deviceUID);
    d.stream = stream;
    return d;
}

}  // namespace fw::HAL
