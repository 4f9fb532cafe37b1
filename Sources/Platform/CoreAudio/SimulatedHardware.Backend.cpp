// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "CoreAudio/SimulatedHardwareImpl.hpp"
#include "Foundation/Paths.hpp"

// The simulated hardware's answers to the hardware layer's property and listener calls; its I/O,
// aggregates, taps and programs are in the other SimulatedHardware.*.cpp files.

namespace fw {
namespace {

// Serves property reads, writes and listener registrations for the simulated objects. The property
// and listener calls share a pattern: refuse when made inside an I/O block, open a Transaction,
// then do the work. Faults set for an object and address are consulted before the regular answer,
// except when a listener is removed. Reads and listener calls declare the run state unchanged; a
// write does so only for the selectors keepsRunState() names. Listeners are kept in the hardware's
// registry, which locks itself.
SimulatedHardware::Impl& hardware() { return SimulatedHardware::shared().impl(); }
using Transaction = SimulatedHardware::Impl::Transaction;

// A control's value: no device starts or stops for it, and no cycle changes its make-up.
bool keepsRunState(std::uint32_t selector) {
    return selector == HALSelector::volumeScalar || selector == HALSelector::mute || selector == HALSelector::playThru;
}

// Shared by the size and data calls, so both meet the same faults and statuses. It opens the
// Transaction itself, which is why those callers open none.
OSStatus readProperty(SimulatedHardware::Impl& hw, AudioObjectID object,
                      const AudioObjectPropertyAddress& address, PropertyValue& value,
                      const PropertyQualifier& qualifier) {
    Transaction tx(hw, Transaction::RunState::unchanged);
    if (const PropertyFault* f = hw.fault(object, address)) {
        // A missing property wins over a read status set in the same fault. A fault with neither
        // falls through to the regular read.
        if (f->missing) return HALStatus::unknownProperty;
        if (f->readStatus) return *f->readStatus;
    }
    return hw.read(object, address, qualifier, value);
}

}  // namespace

SimulatedBackend& simulatedBackend() {
    // Built on the first call and shared from then on; the language makes this initialisation
    // thread-safe.
    static SimulatedBackend backend;
    return backend;
}

bool SimulatedBackend::hasProperty(AudioObjectID object, const AudioObjectPropertyAddress& address) {
    auto& hw = hardware();
    // The result has no room for a status, so a refused call looks the same as an absent property.
    if (hw.refuseInsideIOBlock("HAL::hasProperty")) return false;
    Transaction tx(hw, Transaction::RunState::unchanged);
    if (const PropertyFault* f = hw.fault(object, address); f && f->missing) return false;
    return hw.exists(object, address);
}

OSStatus SimulatedBackend::isPropertySettable(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                              bool& settable) {
    auto& hw = hardware();
    if (hw.refuseInsideIOBlock("HAL::isPropertySettable")) return HALStatus::illegalOperation;
    Transaction tx(hw, Transaction::RunState::unchanged);
    // Held on to because it is used twice: before the regular answer for a missing property, and
    // after it for one marked as not settable.
    const PropertyFault* f = hw.fault(object, address);
    if (f && f->missing) return HALStatus::unknownProperty;
    const OSStatus status = hw.settable(object, address, settable);
    // Overrides only a successful answer; an error from the regular lookup reaches the caller
    // unchanged.
    if (status == HALStatus::noError && f && f->notSettable) settable = false;
    return status;
}

OSStatus SimulatedBackend::getPropertyDataSize(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                               std::uint32_t& size, const PropertyQualifier& qualifier) {
    auto& hw = hardware();
    if (hw.refuseInsideIOBlock("HAL::getPropertyDataSize")) return HALStatus::illegalOperation;
    PropertyValue value;
    // The size is measured on a value actually read, so it needs the same qualifier as the data
    // call and fails with the same status. On failure `size` is left as it was.
    const OSStatus status = readProperty(hw, object, address, value, qualifier);
    if (status == HALStatus::noError) size = propertyByteSize(value);
    return status;
}

OSStatus SimulatedBackend::getPropertyData(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                           PropertyValue& value, const PropertyQualifier& qualifier) {
    auto& hw = hardware();
    if (hw.refuseInsideIOBlock("HAL::getPropertyData")) return HALStatus::illegalOperation;
    return readProperty(hw, object, address, value, qualifier);
}

OSStatus SimulatedBackend::setPropertyData(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                           const PropertyValue& value) {
    auto& hw = hardware();
    if (hw.refuseInsideIOBlock("HAL::setPropertyData")) return HALStatus::illegalOperation;
    // Setting volumeScalar passes `unchanged`, while setting nominalSampleRate passes `mayChange`.
    // A selector belongs in keepsRunState() only if writing it can neither start nor stop a
    // device.
    Transaction tx(hw, keepsRunState(address.selector) ? Transaction::RunState::unchanged
                                                       : Transaction::RunState::mayChange);
    // The order decides which status is seen: missing first, then the chosen write status, then
    // the refusal of a property marked not settable. None of these reaches write().
    if (const PropertyFault* f = hw.fault(object, address)) {
        if (f->missing) return HALStatus::unknownProperty;
        if (f->writeStatus) return *f->writeStatus;
        if (f->notSettable) return HALStatus::illegalOperation;
    }
    const OSStatus status = hw.write(object, address, value, /*fromOutside=*/false);
    // Only writes that succeeded are logged, in the order they were made; refused and faulted ones
    // leave no trace here.
    if (status == HALStatus::noError) hw.writeLog.push_back({object, address, value});
    return status;
}

OSStatus SimulatedBackend::addPropertyListener(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                               DispatchQueue& queue, const HAL::PropertyListener& listener) {
    auto& hw = hardware();
    if (hw.refuseInsideIOBlock("HAL::addPropertyListener")) return HALStatus::illegalOperation;
    Transaction tx(hw, Transaction::RunState::unchanged);
    // The registry's queued call dereferences the listener without a check, so an empty one has to
    // be stopped here.
    if (!listener) return HALStatus::paramError;
    if (const PropertyFault* f = hw.fault(object, address); f && f->listenerStatus) return *f->listenerStatus;
    // The system object is accepted without a lookup; other ids must exist at this moment. Whether
    // the object has the property is not checked.
    if (object != kAudioObjectSystemObject && !hw.object(object)) return HALStatus::badObject;
    hw.listeners.add(object, address, queue, listener);
    return HALStatus::noError;
}

OSStatus SimulatedBackend::removePropertyListener(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                                  DispatchQueue& queue, const HAL::PropertyListener& listener) {
    auto& hw = hardware();
    if (hw.refuseInsideIOBlock("HAL::removePropertyListener")) return HALStatus::illegalOperation;
    Transaction tx(hw, Transaction::RunState::unchanged);
    // The arguments must equal those given to addPropertyListener(). The object is not looked up:
    // if its registrations are already gone, the caller gets unknownProperty rather than
    // badObject.
    return hw.listeners.remove(object, address, queue, listener) ? HALStatus::noError : HALStatus::unknownProperty;
}

void SimulatedBackend::restartAudioServer() { SimulatedHardware::shared().restartAudioServer(); }

// The simulated server loads its plug-ins from a folder of the user's data, so changing it needs no rights.
std::filesystem::path SimulatedBackend::plugInFolder() { return Paths::halPlugIns(); }

}  // namespace fw
