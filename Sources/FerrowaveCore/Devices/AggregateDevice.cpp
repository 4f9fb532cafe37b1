// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/Devices/AggregateDevice.hpp"

#include "CoreAudio/HAL.hpp"
#include "Foundation/Localization.hpp"
#include "Foundation/UUID.hpp"

namespace fw {

// Describes a private aggregate device by uids, has the hardware layer create it and destroys it
// with the object. The main constructor filters the outputs, picks the master, lists sub-devices
// and taps and calls HAL::createAggregateDevice; the two short constructors delegate to it.
// Failures are thrown as AggregateDeviceError. That error formats its text once during
// construction, from the members initialised before it, so description_ has to stay declared last;
// what() hands out a pointer into it.
AggregateDeviceError::AggregateDeviceError(Kind kind, std::string uid, OSStatus status)
    : kind_(kind), uid_(std::move(uid)), status_(status), description_(description()) {}

AggregateDeviceError AggregateDeviceError::deviceNotFound(std::string uid) {
    return {Kind::deviceNotFound, std::move(uid), 0};
}

AggregateDeviceError AggregateDeviceError::creationFailed(OSStatus status) { return {Kind::creationFailed, {}, status}; }

std::string AggregateDeviceError::description() const {
    if (kind_ == Kind::deviceNotFound) return localizedFormat("Sub-Gerät nicht gefunden: %s", uid_);
    return localizedFormat("Aggregate-Erstellung fehlgeschlagen (Status %d)", status_);
}

AggregateDevice::AggregateDevice(const std::vector<std::string>& inputUIDs, const std::vector<std::string>& outputUIDs,
                                 const std::vector<std::string>& tapUIDs, const std::optional<std::string>& clockUID,
                                 const std::string& name, bool tapAutoStart, const std::string& clockGroup) {
    // AirPlay targets are no devices of the hardware layer.
    std::vector<std::string> outputs;
    for (const auto& uid : outputUIDs)
        if (!uid.starts_with("airplay:")) outputs.push_back(uid);

    // Taps do not count here: with nothing but tap uids the constructor throws before it has
    // created anything.
    std::string master;
    if (clockUID)
        master = *clockUID;
    else if (!outputs.empty())
        master = outputs.front();
    else if (!inputUIDs.empty())
        master = inputUIDs.front();
    else
        throw AggregateDeviceError::deviceNotFound(localized("(kein Sub-Gerät)"));

    // The random part gives each aggregate its own uid, so several can exist side by side under
    // the common prefix.
    const std::string uid = std::string(uidPrefix) + UUID::random().uuidString();

    // No de-duplication: a clock that is also an input is listed twice, the last time without drift.
    PlistArray subdevices;
    // The master sets the clock and so gets no drift entry; the others are marked for drift
    // correction against it.
    auto addSubdevice = [&](const std::string& sub, bool isMaster) {
        if (isMaster)
            subdevices.push_back(PlistDictionary{{"uid", sub}});
        else
            subdevices.push_back(PlistDictionary{{"uid", sub}, {"drift", 1}});
    };
    // Outputs A and B with input C and no clock give A as master, then B and C with drift. With a
    // clock K, all three get drift and K follows as master.
    for (std::size_t i = 0; i < outputs.size(); ++i) addSubdevice(outputs[i], !clockUID && i == 0);
    for (std::size_t i = 0; i < inputUIDs.size(); ++i) addSubdevice(inputUIDs[i], !clockUID && outputs.empty() && i == 0);
    if (clockUID) addSubdevice(*clockUID, true);

    PlistDictionary description{
        {"name", name}, {"uid", uid}, {"private", 1}, {"master", master}, {"subdevices", subdevices}};
    if (!clockGroup.empty()) description["clockgroup"] = clockGroup;
    // Without taps both keys are left out, so tapAutoStart then has no effect.
    if (!tapUIDs.empty()) {
        PlistArray taps;
        for (const auto& tap : tapUIDs) taps.push_back(PlistDictionary{{"uid", tap}, {"drift", true}});
        description["tapautostart"] = tapAutoStart;
        description["taps"] = taps;
    }

    AudioObjectID created = kAudioObjectUnknown;
    const OSStatus status = HAL::createAggregateDevice(description, created);
    if (status != HALStatus::noError || created == kAudioObjectUnknown) throw AggregateDeviceError::creationFailed(status);
    // Set only after success. A constructor that throws runs no destructor, so a failed creation
    // leads to no destroy call.
    deviceID_ = created;
    uid_ = uid;
}

// Without a clock the output becomes master, or the input if the output is an "airplay:" target.
AggregateDevice::AggregateDevice(const std::string& inputUID, const std::string& outputUID, const std::string& name)
    : AggregateDevice(std::vector<std::string>{inputUID}, std::vector<std::string>{outputUID}, {}, std::nullopt, name,
                      true) {}

AggregateDevice::AggregateDevice(const std::vector<std::string>& inputUIDs, const std::string& outputUID,
                                 const std::string& name)
    : AggregateDevice(inputUIDs, std::vector<std::string>{outputUID}, {}, std::nullopt, name, true) {}

AggregateDevice::~AggregateDevice() { HAL::destroyAggregateDevice(deviceID_); }

}  // namespace fw
