// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/Devices/DriverProbe.hpp"

#include "CoreAudio/HAL.hpp"

namespace fw::DriverProbe {

// Reaches the driver in two steps: the bundle identifier is translated into a plug-in object, and
// the version and configuration are then read or written as properties of that object. The lookup
// is repeated in each call, so no object identifier is kept that could outlast the driver.
// kAudioObjectUnknown stands for a driver that was not found and makes the other functions return
// early.
AudioObjectID plugInObjectID() {
    AudioObjectID plugIn = kAudioObjectUnknown;
    if (HAL::getProperty(kAudioObjectSystemObject, {HALSelector::translateBundleIDToPlugIn}, plugIn,
                         std::string(bundleID)) != HALStatus::noError)
        return kAudioObjectUnknown;
    return plugIn;
}

bool isDriverLoaded() { return plugInObjectID() != kAudioObjectUnknown; }

std::optional<std::string> driverVersion() {
    const AudioObjectID plugIn = plugInObjectID();
    if (plugIn == kAudioObjectUnknown) return std::nullopt;
    const AudioObjectPropertyAddress address{versionSelector};
    if (!HAL::hasProperty(plugIn, address)) return std::nullopt;
    std::string version;
    if (HAL::getProperty(plugIn, address, version) != HALStatus::noError) return std::nullopt;
    return version;
}

std::optional<PlistDictionary> config() {
    const AudioObjectID plugIn = plugInObjectID();
    if (plugIn == kAudioObjectUnknown) return std::nullopt;
    const AudioObjectPropertyAddress address{configSelector};
    if (!HAL::hasProperty(plugIn, address)) return std::nullopt;
    PlistValue value;
    // A value that is not a dictionary is treated like a failed read.
    if (HAL::getProperty(plugIn, address, value) != HALStatus::noError || !value.dictionary()) return std::nullopt;
    return *value.dictionary();
}

bool setConfig(const PlistDictionary& configuration) {
    const AudioObjectID plugIn = plugInObjectID();
    if (plugIn == kAudioObjectUnknown) return false;
    // The dictionary goes out as one property value, without a look at its content or at the
    // present configuration.
    return HAL::setPropertyData(plugIn, {configSelector}, PlistValue(configuration)) == HALStatus::noError;
}

}  // namespace fw::DriverProbe
