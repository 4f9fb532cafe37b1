// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <variant>

#include "CoreAudio/CoreAudioTypes.hpp"
#include "CoreAudio/PropertyValue.hpp"

namespace fw {

class DispatchQueue;

/// The audio hardware layer as the program calls it: objects with properties, listeners, and (see
/// HALDevices.hpp) aggregate devices, process taps and I/O procedures. On this machine the layer is
/// served by the simulated hardware (SimulatedHardware.hpp); the program never sees the difference.
///
/// Every call returns a status (HALStatus); nothing throws. Thread: any; listeners are called on the
/// queue they were registered with.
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

}  // namespace HAL
}  // namespace fw
