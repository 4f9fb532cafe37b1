// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <algorithm>
#include <utility>

#include "CoreAudio/AggregateDescription.hpp"
#include "CoreAudio/SimulatedHardwareImpl.hpp"

// Aggregate devices: made from a description, their streams are their sub-devices' streams in order,
// then one stereo input stream per tap.

namespace fw {
namespace {

// Works out which streams a device shows and at what rate and run state, and creates and destroys
// aggregates. An aggregate stores only the uids of its sub-devices and taps, and these are looked
// up anew on each query, so a layout follows devices that come and go. Sub-devices that are
// missing or are themselves aggregates are passed over. The create and destroy calls run inside a
// Transaction on the shared hardware.
void appendOwnStreams(const SimDevice& d, const std::vector<std::uint32_t>& channelsPerStream,
                      std::vector<SimStream>& streams) {
    // First channel of the next stream within its device: streams of 2 and 4 channels start at 0
    // and 2. It restarts at 0 for each sub-device.
    std::uint32_t first = 0;
    for (std::uint32_t channels : channelsPerStream) {
        streams.push_back({d.id, first, channels, kAudioObjectUnknown});
        first += channels;
    }
}

}  // namespace

// Replaces the contents of `streams`. The order matters, as streamConfiguration() reports channel
// counts in this same order.
void SimulatedHardware::Impl::inputLayout(SimDevice& d, std::vector<SimStream>& streams) {
    streams.clear();
    if (!d.isAggregate()) return appendOwnStreams(d, d.inputStreams, streams);
    for (const std::string& uid : d.subDeviceUIDs) {
        SimDevice* sub = deviceByUID(uid);
        if (sub && !sub->isAggregate())
            appendOwnStreams(*sub, sub->inputStreams, streams);  // unknown uids add nothing
    }
    // A tap stream has no owning device, so it carries the tap's id instead; a uid with no tap
    // adds nothing.
    for (const std::string& uid : d.tapUIDs)
        if (SimTap* t = tapByUID(uid)) streams.push_back({kAudioObjectUnknown, 0, 2, t->id});
}

void SimulatedHardware::Impl::outputLayout(SimDevice& d, std::vector<SimStream>& streams) {
    streams.clear();
    if (!d.isAggregate()) return appendOwnStreams(d, d.outputStreams, streams);
    for (const std::string& uid : d.subDeviceUIDs) {
        SimDevice* sub = deviceByUID(uid);
        if (!sub || sub->isAggregate()) continue;
        appendOwnStreams(*sub, sub->outputStreams, streams);
        // Placed after the check above, so a stack takes its channels from the first sub-device
        // that is usable, not simply the first listed.
        if (d.stacked) return;  // a stack plays one set of channels on every sub-device
    }
}

// Any scope other than input is answered as output. An aggregate goes through the layout
// functions, so taps count as input streams and a stack reports one sub-device's outputs.
StreamConfiguration SimulatedHardware::Impl::streamConfiguration(SimDevice& d, std::uint32_t scope) {
    if (!d.isAggregate()) return {scope == HALScope::input ? d.inputStreams : d.outputStreams};
    std::vector<SimStream> streams;
    if (scope == HALScope::input)
        inputLayout(d, streams);
    else
        outputLayout(d, streams);
    StreamConfiguration config;
    for (const SimStream& s : streams) config.channelsPerStream.push_back(s.channels);
    return config;
}

// An aggregate's own sampleRate is not consulted: the master's rate comes first, then that of the
// first usable sub-device, and 48000 when there is neither.
double SimulatedHardware::Impl::deviceRate(SimDevice& d) {
    if (!d.isAggregate()) return d.sampleRate;
    if (SimDevice* master = deviceByUID(d.masterUID); master && !master->isAggregate()) return master->sampleRate;
    for (const std::string& uid : d.subDeviceUIDs)
        if (SimDevice* sub = deviceByUID(uid); sub && !sub->isAggregate()) return sub->sampleRate;
    return 48000;
}

bool SimulatedHardware::Impl::isRunningSomewhere(SimDevice& d) {
    // Tested first, so a stalled device reports that it is not running even while it has a runner.
    if (d.stalled) return false;
    if (d.runningElsewhere || d.runner) return true;
    // A device also counts as running when another device that has a runner includes its uid, as a
    // running aggregate does for its sub-devices.
    for (AudioObjectID id : deviceOrder) {
        SimDevice* other = device(id);
        if (other && other->runner && other->includes(d.uid)) return true;
    }
    return false;
}

OSStatus SimulatedBackend::createAggregateDevice(const PlistDictionary& description, AudioObjectID& deviceID) {
    auto& hw = SimulatedHardware::shared().impl();
    // Set before the first return, so the caller gets the unknown id on each failure path.
    deviceID = kAudioObjectUnknown;
    if (hw.refuseInsideIOBlock("HAL::createAggregateDevice")) return HALStatus::illegalOperation;
    SimulatedHardware::Impl::Transaction tx(hw);
    // Taking the prepared failure also clears it, so it hits one call and the next proceeds
    // normally.
    if (auto failure = std::exchange(hw.nextAggregateFailure, std::nullopt)) return *failure;

    const auto read = AggregateDescription::read(description);
    // A description that cannot be read and a uid already in use give the same status; uids have
    // to stay unique because layouts find devices by them.
    if (!read || hw.deviceByUID(read->uid)) return HALStatus::illegalOperation;
    auto d = std::make_unique<SimDevice>();
    d->role = SimDevice::Role::aggregate;
    d->uid = read->uid;
    d->name = read->name;
    d->transport = HALTransport::aggregate;
    d->description = description;
    d->masterUID = read->masterUID;
    d->stacked = read->stacked;
    d->subDeviceUIDs = read->subDeviceUIDs;
    d->tapUIDs = read->tapUIDs;
    // Without a master present, the new device keeps its default buffer size.
    if (SimDevice* master = hw.deviceByUID(d->masterUID)) d->bufferFrameSize = master->bufferFrameSize;
    // Ownership moves to the hardware here, so `d` must not be used afterwards.
    deviceID = hw.insertDevice(std::move(d));
    ++hw.counters.aggregatesCreated;
    return HALStatus::noError;
}

OSStatus SimulatedBackend::destroyAggregateDevice(AudioObjectID deviceID) {
    auto& hw = SimulatedHardware::shared().impl();
    if (hw.refuseInsideIOBlock("HAL::destroyAggregateDevice")) return HALStatus::illegalOperation;
    SimulatedHardware::Impl::Transaction tx(hw);
    SimDevice* d = hw.device(deviceID);
    // An existing device that is no aggregate gets the same status as an unknown id, so ordinary
    // devices cannot be destroyed this way.
    if (!d || !d->isAggregate()) return HALStatus::badDevice;
    hw.eraseDevice(deviceID);
    ++hw.counters.aggregatesDestroyed;
    return HALStatus::noError;
}

}  // namespace fw
