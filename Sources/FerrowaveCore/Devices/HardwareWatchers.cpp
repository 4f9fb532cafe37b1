// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/Devices/HardwareWatchers.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "FerrowaveCore/Logging/FWLog.hpp"
#include "Foundation/DispatchQueue.hpp"

namespace fw {

// Turns property notifications of the audio system object into calls of the owner's onChange. Each
// constructor wraps the callback in a listener, keeps it and registers it on the main queue; the
// destructor removes it with the same address, queue and listener, so these members must not
// change in between.
AudioDeviceListWatcher::AudioDeviceListWatcher(std::function<void(bool)> onChange)
    : queue_(DispatchQueue::main()),
      addresses_{{{HALSelector::devices}, {HALSelector::defaultOutputDevice}, {HALSelector::defaultSystemOutputDevice}}} {
    listenerBlock_ = HAL::makePropertyListener(
        [onChange = std::move(onChange)](std::span<const AudioObjectPropertyAddress> changed) {
            // One notification may carry several addresses and still leads to one call: the device
            // list together with a default output gives true, the device list alone gives false.
            const bool defaultOutputChanged =
                std::any_of(changed.begin(), changed.end(), [](const AudioObjectPropertyAddress& a) {
                    return a.selector == HALSelector::defaultOutputDevice ||
                           a.selector == HALSelector::defaultSystemOutputDevice;
                });
            onChange(defaultOutputChanged);
        });
    for (const AudioObjectPropertyAddress& address : addresses_) {
        const OSStatus status = HAL::addPropertyListener(kAudioObjectSystemObject, address, queue_, listenerBlock_);
        // A failed registration is only logged; the loop goes on, so the remaining properties are
        // still watched.
        if (status != HALStatus::noError)
            FWLog::warn(FWLog::Category::hw,
                        fmt::format("Geräte-Listener des Audiosystems konnte Selektor {} nicht registrieren (Status {})",
                                    address.selector, status));
    }
}

AudioDeviceListWatcher::~AudioDeviceListWatcher() {
    if (!listenerBlock_) return;
    for (const AudioObjectPropertyAddress& address : addresses_)
        HAL::removePropertyListener(kAudioObjectSystemObject, address, queue_, listenerBlock_);
}

ProcessListWatcher::ProcessListWatcher(std::function<void()> onChange)
    : queue_(DispatchQueue::main()), address_{HALSelector::processObjectList} {
    // Only one address is registered, so the list of changed addresses holds no further news and
    // is ignored.
    listenerBlock_ = HAL::makePropertyListener(
        [onChange = std::move(onChange)](std::span<const AudioObjectPropertyAddress>) { onChange(); });
    HAL::addPropertyListener(kAudioObjectSystemObject, address_, queue_, listenerBlock_);
}

ProcessListWatcher::~ProcessListWatcher() {
    if (listenerBlock_) HAL::removePropertyListener(kAudioObjectSystemObject, address_, queue_, listenerBlock_);
}

}  // namespace fw
