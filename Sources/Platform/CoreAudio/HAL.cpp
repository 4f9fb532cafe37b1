// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "CoreAudio/HAL.hpp"

#include <algorithm>
#include <map>

#include "CoreAudio/SimulatedHardwareImpl.hpp"
#include "Foundation/DispatchQueue.hpp"

namespace fw {
namespace {

SimulatedHardware::Impl& hardware() { return SimulatedHardware::shared().impl(); }

bool matches(const AudioObjectPropertyAddress& watched, const AudioObjectPropertyAddress& changed) {
    return watched.selector == changed.selector &&
           (watched.scope == HALScope::wildcard || watched.scope == changed.scope) &&
           (watched.element == HALElement::wildcard || watched.element == changed.element);
}

OSStatus readProperty(SimulatedHardware::Impl& hw, AudioObjectID object,
                      const AudioObjectPropertyAddress& address, PropertyValue& value,
                      const PropertyQualifier& qualifier) {
    SimulatedHardware::Impl::Transaction tx(hw);
    if (const PropertyFault* f = hw.fault(object, address)) {
        if (f->missing) return HALStatus::unknownProperty;
        if (f->readStatus) return *f->readStatus;
    }
    return hw.read(object, address, qualifier, value);
}

}  // namespace

namespace HAL {

bool hasProperty(AudioObjectID object, const AudioObjectPropertyAddress& address) {
    auto& hw = hardware();
    if (hw.refuseInsideIOBlock("HAL::hasProperty")) return false;
    SimulatedHardware::Impl::Transaction tx(hw);
    if (const PropertyFault* f = hw.fault(object, address); f && f->missing) return false;
    return hw.exists(object, address);
}

OSStatus isPropertySettable(AudioObjectID object, const AudioObjectPropertyAddress& address, bool& settable) {
    auto& hw = hardware();
    if (hw.refuseInsideIOBlock("HAL::isPropertySettable")) return HALStatus::illegalOperation;
    SimulatedHardware::Impl::Transaction tx(hw);
    const PropertyFault* f = hw.fault(object, address);
    if (f && f->missing) return HALStatus::unknownProperty;
    const OSStatus status = hw.settable(object, address, settable);
    if (status == HALStatus::noError && f && f->notSettable) settable = false;
    return status;
}

OSStatus getPropertyDataSize(AudioObjectID object, const AudioObjectPropertyAddress& address, std::uint32_t& size,
                             const PropertyQualifier& qualifier) {
    auto& hw = hardware();
    if (hw.refuseInsideIOBlock("HAL::getPropertyDataSize")) return HALStatus::illegalOperation;
    PropertyValue value;
    const OSStatus status = readProperty(hw, object, address, value, qualifier);
    if (status == HALStatus::noError) size = propertyByteSize(value);
    return status;
}

OSStatus getPropertyData(AudioObjectID object, const AudioObjectPropertyAddress& address, PropertyValue& value,
                         const PropertyQualifier& qualifier) {
    auto& hw = hardware();
    if (hw.refuseInsideIOBlock("HAL::getPropertyData")) return HALStatus::illegalOperation;
    return readProperty(hw, object, address, value, qualifier);
}

OSStatus setPropertyData(AudioObjectID object, const AudioObjectPropertyAddress& address,
                         const PropertyValue& value) {
    auto& hw = hardware();
    if (hw.refuseInsideIOBlock("HAL::setPropertyData")) return HALStatus::illegalOperation;
    SimulatedHardware::Impl::Transaction tx(hw);
    if (const PropertyFault* f = hw.fault(object, address)) {
        if (f->missing) return HALStatus::unknownProperty;
        if (f->writeStatus) return *f->writeStatus;
        if (f->notSettable) return HALStatus::illegalOperation;
    }
    const OSStatus status = hw.write(object, address, value, /*fromOutside=*/false);
    if (status == HALStatus::noError) hw.writeLog.push_back({object, address, value});
    return status;
}

OSStatus addPropertyListener(AudioObjectID object, const AudioObjectPropertyAddress& address, DispatchQueue& queue,
                             const PropertyListener& listener) {
    auto& hw = hardware();
    if (hw.refuseInsideIOBlock("HAL::addPropertyListener")) return HALStatus::illegalOperation;
    SimulatedHardware::Impl::Transaction tx(hw);
    if (!listener) return HALStatus::paramError;
    if (const PropertyFault* f = hw.fault(object, address); f && f->listenerStatus) return *f->listenerStatus;
    if (object != kAudioObjectSystemObject && !hw.object(object)) return HALStatus::badObject;
    hw.listeners.push_back(
        {object, address, &queue, listener, std::make_shared<std::atomic<bool>>(true)});
    return HALStatus::noError;
}

OSStatus removePropertyListener(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                DispatchQueue& queue, const PropertyListener& listener) {
    auto& hw = hardware();
    if (hw.refuseInsideIOBlock("HAL::removePropertyListener")) return HALStatus::illegalOperation;
    SimulatedHardware::Impl::Transaction tx(hw);
    auto it = std::find_if(hw.listeners.begin(), hw.listeners.end(), [&](const ListenerRegistration& r) {
        return r.object == object && r.address == address && r.queue == &queue && r.listener == listener;
    });
    if (it == hw.listeners.end()) return HALStatus::unknownProperty;
    it->active->store(false, std::memory_order_release);
    hw.listeners.erase(it);
    return HALStatus::noError;
}

}  // namespace HAL

void SimulatedHardware::Impl::postNotifications() {
    if (pendingChanges.empty()) return;
    struct Delivery {
        DispatchQueue* queue;
        HAL::PropertyListener listener;
        std::vector<std::shared_ptr<std::atomic<bool>>> registrations;
        std::vector<AudioObjectPropertyAddress> addresses;
    };
    // One call per listener, queue and object, carrying every changed address it watches.
    std::map<std::tuple<const void*, DispatchQueue*, AudioObjectID>, Delivery> deliveries;
    std::vector<std::tuple<const void*, DispatchQueue*, AudioObjectID>> order;
    for (const auto& [object, address] : pendingChanges) {
        for (const ListenerRegistration& r : listeners) {
            if (r.object != object || !matches(r.address, address)) continue;
            const auto key = std::make_tuple(static_cast<const void*>(r.listener.get()), r.queue, object);
            auto [it, inserted] = deliveries.try_emplace(key, Delivery{r.queue, r.listener, {}, {}});
            if (inserted) order.push_back(key);
            Delivery& d = it->second;
            if (std::find(d.registrations.begin(), d.registrations.end(), r.active) == d.registrations.end())
                d.registrations.push_back(r.active);
            if (std::find(d.addresses.begin(), d.addresses.end(), address) == d.addresses.end())
                d.addresses.push_back(address);
        }
    }
    pendingChanges.clear();
    for (const auto& key : order) {
        Delivery d = std::move(deliveries.at(key));
        d.queue->async([listener = d.listener, registrations = std::move(d.registrations),
                        addresses = std::move(d.addresses)] {
            const bool stillRegistered = std::any_of(registrations.begin(), registrations.end(),
                                                     [](const auto& active) { return active->load(std::memory_order_acquire); });
            if (stillRegistered) (*listener)(addresses);
        });
    }
}

}  // namespace fw
