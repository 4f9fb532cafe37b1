// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <algorithm>

#include "CoreAudio/CompanionDriver.hpp"
#include "CoreAudio/SimulatedHardwareImpl.hpp"
#include "Foundation/Paths.hpp"

// The companion driver: a plug-in object with a version and a device configuration, a 16-channel clock
// device, and one virtual device per configured entry.

namespace fw {
namespace {

constexpr std::uint32_t kDriverChannels = CompanionDriver::channels;

// Makes the device without an object id; the callers hand it to insertDevice. The clock and the
// published devices get the same streams, rates and buffer size, and differ in role, uid, name and
// controls.
std::unique_ptr<SimDevice> makeDriverDevice(SimDevice::Role role, std::string uid, std::string name) {
    auto d = std::make_unique<SimDevice>();
    d->role = role;
    d->uid = std::move(uid);
    d->name = std::move(name);
    d->transport = HALTransport::virtualDevice;
    d->inputStreams = {kDriverChannels};
    d->outputStreams = {kDriverChannels};
    d->sampleRate = 48000;
    // Two single rates, each written as a range whose ends are equal, so nothing between 44100 and
    // 48000 is offered.
    d->sampleRateRanges = {{44100, 44100}, {48000, 48000}};
    d->bufferFrameSize = 512;
    // Other programs turn a virtual device up, down or off like any speaker: a volume and a mute in
    // both scopes.
    if (role == SimDevice::Role::driverDevice) {
        d->inputVolume = d->outputVolume = SimulatedDeviceSpec::masterVolume(1.0f);
        d->inputMute = d->outputMute = SimulatedControl{.value = 0};
    }
    return d;
}

}  // namespace

// Brings the published devices into line with the configuration, matching them by uid. With A and
// B published and B and C wanted, A is erased, B stays the same object and C is inserted.
void SimulatedHardware::Impl::publishDriverDevices(const PlistValue& configuration) {
    const auto wanted = CompanionDriver::devices(configuration);
    // The ids are gathered first so that no device is erased while deviceOrder is being walked.
    std::vector<AudioObjectID> withdrawn;
    for (AudioObjectID id : deviceOrder) {
        SimDevice* d = device(id);
        if (!d || d->role != SimDevice::Role::driverDevice) continue;
        const bool kept = std::any_of(wanted.begin(), wanted.end(), [&](const auto& w) { return w.uid == d->uid; });
        if (!kept) withdrawn.push_back(id);
    }
    for (AudioObjectID id : withdrawn) eraseDevice(id);
    for (const auto& w : wanted) {
        if (SimDevice* existing = deviceByUID(w.uid)) {
            // A uid that another device already has is not the driver's to publish, nor to rename.
            if (existing->role != SimDevice::Role::driverDevice) continue;
            // A rename keeps the object, and with it the id, controls and I/O procedures that
            // programs already hold. Listeners hear of it only when the name really differs.
            if (existing->name != w.name) {
                existing->name = w.name;
                changed(existing->id, {HALSelector::name});
            }
            continue;
        }
        insertDevice(makeDriverDevice(SimDevice::Role::driverDevice, w.uid, w.name));
    }
}

// Replaces a driver that is already there. removeDriver opens its own transaction inside this one,
// so transactions must be able to nest on one thread.
void SimulatedHardware::installDriver(std::optional<std::string> version, std::optional<PlistValue> configuration) {
    Impl::Transaction tx(*impl_);
    if (impl_->driverPlugIn != kAudioObjectUnknown) removeDriver();
    auto plugIn = std::make_unique<SimPlugIn>();
    plugIn->id = impl_->nextObjectID++;
    plugIn->version = std::move(version);
    impl_->driverPlugIn = plugIn->id;
    // Taken before the pointer moves into the object table. The plug-in itself does not move, so
    // the reference still serves for the configuration below.
    SimPlugIn& p = *plugIn;
    impl_->objects.emplace(p.id, std::move(plugIn));
    // The clock device comes with the driver whether or not a configuration was given.
    impl_->insertDevice(
        makeDriverDevice(SimDevice::Role::driverClock, std::string(clockDeviceUID),
                                              std::string(CompanionDriver::clockDeviceName)));
    if (configuration && configuration->isDictionary()) {
        p.configuration = *configuration;
        impl_->publishDriverDevices(*configuration);
    }
}

// Erases the loopback devices before the plug-in object. Without a driver it does nothing, so it
// may be called twice.
void SimulatedHardware::removeDriver() {
    Impl::Transaction tx(*impl_);
    if (impl_->driverPlugIn == kAudioObjectUnknown) return;
    std::vector<AudioObjectID> published;
    for (AudioObjectID id : impl_->deviceOrder)
        if (SimDevice* d = impl_->device(id); d && d->isLoopback())
            published.push_back(id);  // its clock and devices
    for (AudioObjectID id : published) impl_->eraseDevice(id);
    impl_->objects.erase(impl_->driverPlugIn);
    impl_->driverPlugIn = kAudioObjectUnknown;
}

// The bundle is looked up before the transaction opens. The configuration must be copied before
// removeDriver destroys the plug-in that holds it. It then outlasts a restart without a bundle:
// once the bundle is back, the next restart publishes the same devices again.
void SimulatedHardware::restartAudioServer() {
    const auto bundle = CompanionDriver::findBundle(Paths::halPlugIns());
    Impl::Transaction tx(*impl_);
    if (SimPlugIn* p = impl_->plugIn(impl_->driverPlugIn)) impl_->keptDriverConfiguration = p->configuration;
    removeDriver();
    if (bundle) installDriver(bundle->version, impl_->keptDriverConfiguration);
}

bool SimulatedHardware::isDriverInstalled() const {
    Impl::Transaction tx(*impl_, Impl::Transaction::RunState::unchanged);
    return impl_->driverPlugIn != kAudioObjectUnknown;
}

// No value means no driver. A driver installed without a dictionary returns its configuration as
// the plug-in was made with it.
std::optional<PlistValue> SimulatedHardware::driverConfiguration() const {
    Impl::Transaction tx(*impl_, Impl::Transaction::RunState::unchanged);
    SimPlugIn* p = impl_->plugIn(impl_->driverPlugIn);
    return p ? std::optional<PlistValue>(p->configuration) : std::nullopt;
}

}  // namespace fw
