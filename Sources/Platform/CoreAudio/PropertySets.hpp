// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include "CoreAudio/CoreAudioTypes.hpp"

/// Which properties the hardware layer's objects have, whatever back end serves them.
namespace fw::PropertySets {

inline bool isIOScope(std::uint32_t scope) { return scope == HALScope::input || scope == HALScope::output; }

/// The system object's properties.
inline bool onSystemObject(std::uint32_t selector) {
    switch (selector) {
        case HALSelector::devices:
        case HALSelector::defaultOutputDevice:
        case HALSelector::defaultInputDevice:
        case HALSelector::defaultSystemOutputDevice:
        case HALSelector::processObjectList:
        case HALSelector::translatePIDToProcessObject:
        case HALSelector::translateBundleIDToPlugIn:
        case HALSelector::translateUIDToDevice: return true;
        default: return false;
    }
}

/// The properties every device has in every scope.
inline bool onEveryDevice(std::uint32_t selector) {
    switch (selector) {
        case HALSelector::deviceUID:
        case HALSelector::name:
        case HALSelector::nominalSampleRate:
        case HALSelector::availableNominalSampleRates:
        case HALSelector::transportType:
        case HALSelector::deviceIsRunningSomewhere:
        case HALSelector::deviceIsAlive:
        case HALSelector::bufferFrameSize: return true;
        default: return false;
    }
}

}  // namespace fw::PropertySets
