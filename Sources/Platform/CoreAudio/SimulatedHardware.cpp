// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "CoreAudio/SimulatedHardware.hpp"

#include <algorithm>

#include "CoreAudio/SimulatedHardwareImpl.hpp"
#include "Foundation/DispatchQueue.hpp"

namespace fw {

// --- Device descriptions -----------------------------------------------------------------------------

std::map<std::uint32_t, SimulatedControl> SimulatedDeviceSpec::masterVolume(float value, bool settable) {
    return {{0, SimulatedControl{value, settable}}};
}

std::map<std::uint32_t, SimulatedControl> SimulatedDeviceSpec::channelVolumes(std::uint32_t channels, float value,
                                                                              bool settable) {
    std::map<std::uint32_t, SimulatedControl> elements;
    for (std::uint32_t element = 1; element <= channels; ++element) elements[element] = {value, settable};
    return elements;
}

std::map<std::uint32_t, SimulatedControl>* SimDevice::volumes(std::uint32_t scope) {
    if (scope == HALScope::input) return &inputVolume;
    if (scope == HALScope::output) return &outputVolume;
    return nullptr;
}

std::optional<SimulatedControl>* SimDevice::muteControl(std::uint32_t scope) {
    if (scope == HALScope::input) return &inputMute;
    if (scope == HALScope::output) return &outputMute;
    return nullptr;
}

const StreamConfiguration* SimDevice::streams(std::uint32_t scope) const {
    if (scope == HALScope::input) return &inputStreams;
    if (scope == HALScope::output) return &outputStreams;
    return nullptr;
}

// --- Impl helpers ------------------------------------------------------------------------------------

SimulatedHardware::Impl::Transaction::Transaction(Impl& impl) : impl_(impl), lock_(impl.mutex) {
    ++impl_.transactionDepth;
}

SimulatedHardware::Impl::Transaction::~Transaction() {
    if (--impl_.transactionDepth == 0) impl_.postNotifications();
}

SimObject* SimulatedHardware::Impl::object(AudioObjectID id) {
    auto it = objects.find(id);
    return it == objects.end() ? nullptr : it->second.get();
}

SimDevice* SimulatedHardware::Impl::device(AudioObjectID id) {
    SimObject* o = object(id);
    return o && o->kind == SimObject::Kind::device ? static_cast<SimDevice*>(o) : nullptr;
}

SimDevice* SimulatedHardware::Impl::deviceByUID(std::string_view uid) {
    for (AudioObjectID id : deviceOrder)
        if (SimDevice* d = device(id); d && d->uid == uid) return d;
    return nullptr;
}

SimPlugIn* SimulatedHardware::Impl::plugIn(AudioObjectID id) {
    SimObject* o = object(id);
    return o && o->kind == SimObject::Kind::plugIn ? static_cast<SimPlugIn*>(o) : nullptr;
}

const PropertyFault* SimulatedHardware::Impl::fault(AudioObjectID id, const AudioObjectPropertyAddress& address) const {
    auto matches = [&](const AudioObjectPropertyAddress& a) {
        auto it = faults.find({id, a});
        return it == faults.end() ? nullptr : &it->second;
    };
    if (auto* f = matches(address)) return f;
    if (auto* f = matches({address.selector, address.scope, HALElement::wildcard})) return f;
    if (auto* f = matches({address.selector, HALScope::wildcard, address.element})) return f;
    return matches({address.selector, HALScope::wildcard, HALElement::wildcard});
}

void SimulatedHardware::Impl::changed(AudioObjectID id, const AudioObjectPropertyAddress& address) {
    pendingChanges.emplace_back(id, address);
}

AudioObjectID SimulatedHardware::Impl::insertDevice(std::unique_ptr<SimDevice> device) {
    const AudioObjectID id = nextObjectID++;
    device->id = id;
    objects.emplace(id, std::move(device));
    deviceOrder.push_back(id);
    changed(kAudioObjectSystemObject, {HALSelector::devices});
    return id;
}

void SimulatedHardware::Impl::eraseDevice(AudioObjectID id) {
    objects.erase(id);
    deviceOrder.erase(std::remove(deviceOrder.begin(), deviceOrder.end(), id), deviceOrder.end());
    changed(kAudioObjectSystemObject, {HALSelector::devices});

    // The system moves a lost default to the first remaining device that can take its place.
    auto replace = [&](AudioObjectID& current, std::uint32_t selector, std::uint32_t scope) {
        if (current != id) return;
        current = kAudioObjectUnknown;
        for (AudioObjectID candidate : deviceOrder) {
            SimDevice* d = device(candidate);
            if (d && d->role == SimDevice::Role::hardware && d->streams(scope)->totalChannels() > 0) {
                current = candidate;
                break;
            }
        }
        changed(kAudioObjectSystemObject, {selector});
    };
    replace(defaultOutput, HALSelector::defaultOutputDevice, HALScope::output);
    replace(defaultSystemOutput, HALSelector::defaultSystemOutputDevice, HALScope::output);
    replace(defaultInput, HALSelector::defaultInputDevice, HALScope::input);
}

// --- Simulation face ---------------------------------------------------------------------------------

SimulatedHardware& SimulatedHardware::shared() {
    static SimulatedHardware instance;
    return instance;
}

SimulatedHardware::SimulatedHardware() : impl_(std::make_unique<Impl>()) {}
SimulatedHardware::~SimulatedHardware() = default;

void SimulatedHardware::reset() {
    std::lock_guard lock(impl_->mutex);
    for (auto& registration : impl_->listeners) registration.active->store(false);
    impl_->listeners.clear();
    impl_->objects.clear();
    impl_->deviceOrder.clear();
    impl_->defaultOutput = impl_->defaultInput = impl_->defaultSystemOutput = kAudioObjectUnknown;
    impl_->driverPlugIn = kAudioObjectUnknown;
    impl_->faults.clear();
    impl_->writeLog.clear();
    impl_->pendingChanges.clear();
}

void SimulatedHardware::installDefaultHardware() {
    Impl::Transaction tx(*impl_);
    SimulatedDeviceSpec mic;
    mic.uid = "BuiltInMicrophoneDevice";
    mic.name = "Eingebautes Mikrofon";
    mic.inputStreams = {1};
    mic.inputVolume = SimulatedDeviceSpec::masterVolume(0.75f);
    addDevice(mic);

    SimulatedDeviceSpec speakers;
    speakers.uid = "BuiltInSpeakerDevice";
    speakers.name = "Eingebaute Lautsprecher";
    speakers.outputStreams = {2};
    speakers.outputVolume = SimulatedDeviceSpec::masterVolume(0.5f);
    speakers.outputMute = SimulatedControl{0.0f, true};
    addDevice(speakers);

    SimulatedDeviceSpec headset;
    headset.uid = "USBAudio:0d8c:0014:Headset:1";
    headset.name = "USB-Headset";
    headset.transport = HALTransport::usb;
    headset.inputStreams = {1};
    headset.outputStreams = {2};
    headset.inputVolume = SimulatedDeviceSpec::channelVolumes(1, 0.8f);
    headset.outputVolume = SimulatedDeviceSpec::channelVolumes(2, 0.6f);
    headset.outputMute = SimulatedControl{0.0f, true};
    headset.sampleRateRanges = {{8000, 48000}};
    addDevice(headset);

    SimulatedDeviceSpec display;
    display.uid = "HDMIAudio:Display:4C2D0F1E";
    display.name = "HDMI-Monitor";
    display.transport = HALTransport::hdmi;
    display.outputStreams = {2};
    addDevice(display);

    SimulatedDeviceSpec headphones;
    headphones.uid = "A4-77-F3-1C-20-9B:output";
    headphones.name = "Bluetooth-Kopfhörer";
    headphones.transport = HALTransport::bluetooth;
    headphones.outputStreams = {2};
    headphones.outputVolume = SimulatedDeviceSpec::masterVolume(0.4f);
    headphones.sampleRateRanges = {{48000, 48000}};
    headphones.bufferFrameSize = 1024;
    addDevice(headphones);

    setDefaultOutputDevice(speakers.uid);
    setDefaultSystemOutputDevice(speakers.uid);
    setDefaultInputDevice(mic.uid);
}

AudioObjectID SimulatedHardware::addDevice(const SimulatedDeviceSpec& spec) {
    Impl::Transaction tx(*impl_);
    auto d = std::make_unique<SimDevice>();
    d->uid = spec.uid;
    d->name = spec.name;
    d->transport = spec.transport;
    d->inputStreams.channelsPerStream = spec.inputStreams;
    d->outputStreams.channelsPerStream = spec.outputStreams;
    d->sampleRate = spec.sampleRate;
    d->sampleRateRanges = spec.sampleRateRanges;
    d->sampleRateSettable = spec.sampleRateSettable;
    d->inputVolume = spec.inputVolume;
    d->outputVolume = spec.outputVolume;
    d->inputMute = spec.inputMute;
    d->outputMute = spec.outputMute;
    d->playThru = spec.playThru;
    d->bufferFrameSize = spec.bufferFrameSize;
    d->bufferFrameSizeSettable = spec.bufferFrameSizeSettable;
    return impl_->insertDevice(std::move(d));
}

bool SimulatedHardware::removeDevice(std::string_view uid) {
    Impl::Transaction tx(*impl_);
    SimDevice* d = impl_->deviceByUID(uid);
    if (!d) return false;
    impl_->eraseDevice(d->id);
    return true;
}

std::optional<AudioObjectID> SimulatedHardware::deviceID(std::string_view uid) const {
    Impl::Transaction tx(*impl_);
    SimDevice* d = impl_->deviceByUID(uid);
    return d ? std::optional<AudioObjectID>(d->id) : std::nullopt;
}

namespace {
void setDefault(SimulatedHardware::Impl& impl, std::string_view uid, std::uint32_t selector) {
    SimulatedHardware::Impl::Transaction tx(impl);
    SimDevice* d = impl.deviceByUID(uid);
    impl.write(kAudioObjectSystemObject, {selector}, d ? d->id : kAudioObjectUnknown, /*fromOutside=*/true);
}
}  // namespace

void SimulatedHardware::setDefaultOutputDevice(std::string_view uid) {
    setDefault(*impl_, uid, HALSelector::defaultOutputDevice);
}

void SimulatedHardware::setDefaultInputDevice(std::string_view uid) {
    setDefault(*impl_, uid, HALSelector::defaultInputDevice);
}

void SimulatedHardware::setDefaultSystemOutputDevice(std::string_view uid) {
    setDefault(*impl_, uid, HALSelector::defaultSystemOutputDevice);
}

void SimulatedHardware::changeProperty(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                       PropertyValue value) {
    Impl::Transaction tx(*impl_);
    impl_->write(object, address, value, /*fromOutside=*/true);
}

void SimulatedHardware::setRunningElsewhere(std::string_view uid, bool running) {
    Impl::Transaction tx(*impl_);
    if (SimDevice* d = impl_->deviceByUID(uid); d && d->runningElsewhere != running) {
        d->runningElsewhere = running;
        impl_->changed(d->id, {HALSelector::deviceIsRunningSomewhere});
    }
}

void SimulatedHardware::injectFault(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                    PropertyFault fault) {
    Impl::Transaction tx(*impl_);
    impl_->faults[{object, address}] = fault;
}

void SimulatedHardware::clearFaults() {
    Impl::Transaction tx(*impl_);
    impl_->faults.clear();
}

std::vector<PropertyWrite> SimulatedHardware::writes() const {
    Impl::Transaction tx(*impl_);
    return impl_->writeLog;
}

void SimulatedHardware::clearWrites() {
    Impl::Transaction tx(*impl_);
    impl_->writeLog.clear();
}

}  // namespace fw
