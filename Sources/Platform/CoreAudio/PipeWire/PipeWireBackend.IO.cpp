// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <pipewire/keys.h>
#include <pipewire/loop.h>

#include <algorithm>
#include <cmath>

#include "CoreAudio/PipeWire/PipeWireBackendImpl.hpp"

// I/O procedures and aggregates. A device runs an I/O node of ours while one of its procedures is
// started; the node is remade when the device's streams change and let go of when the last procedure
// stops or the daemon goes.

namespace fw {
namespace {

PipeWireIONode::Layout layoutOf(const std::vector<PipeWireStream>& inputs, const std::vector<PipeWireStream>& outputs) {
    PipeWireIONode::Layout layout;
    for (const auto& stream : inputs) layout.inputStreams.push_back(stream.channels);
    for (const auto& stream : outputs) layout.outputStreams.push_back(stream.channels);
    return layout;
}

}  // namespace

bool PipeWireBackend::Impl::refuseInsideIOBlock() noexcept {
    if (PipeWireIONode::deviceInCycle() == kAudioObjectUnknown) return false;
    callsFromIOBlocks.fetch_add(1, std::memory_order_relaxed);
    return true;
}

PipeWireGraph::Properties PipeWireBackend::Impl::ioProperties(const PipeWireDevice& d) const {
    PipeWireGraph::Properties properties;
    if (d.isAggregate()) {
        // A public stack's uid names its sink, which other programs find it by.
        properties[PW_KEY_NODE_NAME] = d.aggregate.isPublicStack() ? "ferrowave.io." + d.uid : d.uid;
        properties[PW_KEY_NODE_DESCRIPTION] = d.aggregate.name;
        // One group per clock: every aggregate of one master is scheduled by the same driver, so that
        // what one captures and another plays never drift apart.
        if (!d.aggregate.masterUID.empty()) properties[PW_KEY_NODE_GROUP] = "ferrowave.clock." + d.aggregate.masterUID;
    } else {
        properties[PW_KEY_NODE_NAME] = "ferrowave.io." + d.uid;
        properties[PW_KEY_NODE_DESCRIPTION] = "Ferrowave I/O";
    }
    // The buffer size asked for: the device's own, or the largest one of its sub-devices asks for.
    std::uint32_t frames = bufferFrames(d);
    if (d.isAggregate())
        for (const std::string& uid : d.aggregate.subDeviceUIDs)
            if (const PipeWireDevice* sub = const_cast<Impl*>(this)->deviceByUID(uid); sub && sub->bufferFrames)
                frames = std::max(frames, *sub->bufferFrames);
    properties[PW_KEY_NODE_LATENCY] =
        std::to_string(frames) + "/" + std::to_string(static_cast<long long>(std::lround(graphRate())));
    return properties;
}

void PipeWireBackend::Impl::reconcile() {
    for (AudioObjectID id : deviceOrder)
        if (PipeWireDevice* d = device(id)) reconcile(*d);
}

void PipeWireBackend::Impl::reconcile(PipeWireDevice& d) {
    reconcileGroupSink(d);
    bool present = d.isAggregate() || nodeOf(d) != nullptr;
    // An aggregate waits for sub-devices lost with the daemon, so that its streams come back whole.
    if (d.isAggregate())
        for (const std::string& uid : d.aggregate.subDeviceUIDs)
            if (const PipeWireDevice* sub = deviceByUID(uid); sub && sub->awaiting) present = false;
    if (!graph->isConnected() || !present || !d.anyStarted()) {
        retire(std::move(d.io));
        d.linkedNodes.clear();
        if (d.sink)
            if (const PipeWireGraph::Node* sink = d.sink->node()) d.linkedNodes.insert(sink->id);
        return;
    }
    const auto inputs = inputStreams(d);
    auto outputs = outputStreams(d);
    const PipeWireIONode::Layout layout = layoutOf(inputs, outputs);
    // A group plays through its sink like every other program, so that its monitor carries all it plays.
    if (d.sink && !outputs.empty())
        if (const PipeWireGraph::Node* sink = d.sink->node()) {
            const auto ports = graph->ports(sink->id, /*inputs=*/true);
            for (std::size_t k = 0; k < outputs.front().ports.size(); ++k)
                outputs.front().ports[k] = k < ports.size() ? std::vector<std::uint32_t>{ports[k]->id}
                                                            : std::vector<std::uint32_t>{};
        }
    if (!d.io || d.io->layout() != layout) {
        // Its name is the new node's: one still going goes first.
        retiringIO.clear();
        d.io.reset();
        d.io = std::make_unique<PipeWireIONode>(*graph, d.id, ioProperties(d), layout);
        d.io->setProcs(d.procs);
    }
    // Only what a started procedure reads is linked: a stream every procedure switched off is not.
    const auto read = [&](std::size_t stream) {
        return std::any_of(d.procs.begin(), d.procs.end(), [&](const auto& proc) {
            return proc->started.load(std::memory_order_acquire) &&
                   (stream >= proc->inputStreamOn.size() || proc->inputStreamOn[stream]);
        });
    };
    std::vector<std::pair<std::uint32_t, std::uint32_t>> inputLinks, outputLinks;
    std::uint32_t channel = 0;
    for (std::size_t k = 0; k < inputs.size(); ++k)
        for (const auto& ports : inputs[k].ports) {
            if (read(k))
                for (std::uint32_t port : ports) inputLinks.emplace_back(port, channel);
            ++channel;
        }
    channel = 0;
    for (const PipeWireStream& stream : outputs)
        for (const auto& ports : stream.ports) {
            for (std::uint32_t port : ports) outputLinks.emplace_back(channel, port);
            ++channel;
        }
    d.io->setLinks(inputLinks, outputLinks);
    d.linkedNodes.clear();
    for (const auto& streams : {inputs, outputs})
        for (const PipeWireStream& stream : streams)
            for (const auto& ports : stream.ports)
                for (std::uint32_t id : ports)
                    if (const PipeWireGraph::Port* port = graph->port(id)) d.linkedNodes.insert(port->node);
    if (const std::uint32_t own = d.io->nodeID()) d.linkedNodes.insert(own);
    if (d.sink)
        if (const PipeWireGraph::Node* sink = d.sink->node()) d.linkedNodes.insert(sink->id);
}

std::vector<AudioObjectID> PipeWireBackend::Impl::concernedBy(std::uint32_t nodeID, const std::string& uid) {
    const PipeWireGraph::Node* node = graph->node(nodeID);
    std::vector<AudioObjectID> concerned;
    for (AudioObjectID id : deviceOrder) {
        PipeWireDevice* d = device(id);
        if (!d) continue;
        bool hit = d->linkedNodes.contains(nodeID) || (d->kind == PipeWireDevice::Kind::node && d->node == nodeID) ||
                   (!uid.empty() && d->uid == uid) || (d->io && !uid.empty() && d->io->nodeName() == uid);
        if (!hit && d->isAggregate()) {
            const auto& subs = d->aggregate.subDeviceUIDs;
            hit = !uid.empty() && std::find(subs.begin(), subs.end(), uid) != subs.end();
            for (const std::string& tapUID : d->aggregate.tapUIDs) {
                const PipeWireTap* tap = hit ? nullptr : tapByUID(tapUID);
                if (!tap) continue;
                hit = tap->description.kind == HAL::ProcessTapDescription::Kind::deviceStream
                          ? !uid.empty() && tap->description.deviceUID == uid
                          : node && tapTakes(*tap, *node);
            }
        }
        if (hit) concerned.push_back(id);
    }
    return concerned;
}

void PipeWireBackend::Impl::refreshConcerned(const std::vector<AudioObjectID>& concerned) {
    for (AudioObjectID id : concerned)
        if (PipeWireDevice* d = device(id)) announceStreams(*d);
    for (AudioObjectID id : concerned)
        if (PipeWireDevice* d = device(id)) reconcile(*d);
}

void PipeWireBackend::Impl::reconcileTapping() {
    for (AudioObjectID id : deviceOrder) {
        PipeWireDevice* d = device(id);
        if (!d || !d->isAggregate() || d->aggregate.tapUIDs.empty()) continue;
        announceStreams(*d);
        reconcile(*d);
    }
}

void PipeWireBackend::Impl::retire(std::unique_ptr<PipeWireIONode> io) {
    if (!io) return;
    // Without the daemon its core goes at once, and every node of ours on it first.
    if (!graph->isConnected()) return;
    io->quiesce();
    retiringIO.push_back(std::move(io));
    pw_loop_signal_event(graph->loop(), retireEvent);
}

void PipeWireBackend::Impl::stopWithinCycle() {
    // A procedure stopped its own device from inside its cycle: let go of what no longer runs.
    for (AudioObjectID id : deviceOrder)
        if (PipeWireDevice* d = device(id); d && d->io && !d->anyStarted()) {
            d->io.reset();
            announceRunning(*d);
        }
    flush();
}

// --- I/O procedures ----------------------------------------------------------------------------------

void PipeWireBackend::Impl::announceRunning(PipeWireDevice& d) {
    if (d.seen.running == isRunning(d)) return;
    d.seen.running = !d.seen.running;
    changed(d.id, {HALSelector::deviceIsRunningSomewhere});
}

template <typename Action>
OSStatus PipeWireBackend::Impl::withProc(AudioObjectID deviceID, AudioDeviceIOProcID procID, Action&& action) {
    if (refuseInsideIOBlock()) return HALStatus::illegalOperation;
    auto lock = graph->lock();
    PipeWireDevice* d = device(deviceID);
    if (!d) return HALStatus::badDevice;
    auto it = std::find_if(d->procs.begin(), d->procs.end(), [&](const auto& p) { return p->id == procID; });
    if (it == d->procs.end()) return HALStatus::badObject;
    const OSStatus status = action(*d, std::shared_ptr<PipeWireIOProc>(*it));
    announceRunning(*d);
    flush();
    return status;
}

OSStatus PipeWireBackend::createIOProcIDWithBlock(AudioObjectID deviceID, HAL::AudioDeviceIOBlock block,
                                                  AudioDeviceIOProcID& procID) {
    procID = 0;
    if (impl_->refuseInsideIOBlock()) return HALStatus::illegalOperation;
    auto lock = impl_->graph->lock();
    PipeWireDevice* d = impl_->device(deviceID);
    if (!d) return HALStatus::badDevice;
    if (!block) return HALStatus::paramError;
    auto proc = std::make_shared<PipeWireIOProc>();
    proc->id = impl_->nextProcID++;
    proc->block = std::move(block);
    d->procs.push_back(proc);
    if (d->io) d->io->setProcs(d->procs);
    procID = proc->id;
    return HALStatus::noError;
}

OSStatus PipeWireBackend::destroyIOProcID(AudioObjectID deviceID, AudioDeviceIOProcID procID) {
    return impl_->withProc(deviceID, procID, [&](PipeWireDevice& d, std::shared_ptr<PipeWireIOProc> proc) {
        proc->stop();
        d.procs.erase(std::remove(d.procs.begin(), d.procs.end(), proc), d.procs.end());
        // The plan without it is in place, and no cycle calls it any more.
        if (d.io) d.io->setProcs(d.procs);
        impl_->reconcile(d);
        return HALStatus::noError;
    });
}

OSStatus PipeWireBackend::startDevice(AudioObjectID deviceID, AudioDeviceIOProcID procID) {
    // Started while the daemon is away, the procedure runs once it is back.
    return impl_->withProc(deviceID, procID, [&](PipeWireDevice& d, std::shared_ptr<PipeWireIOProc> proc) {
        proc->started.store(true, std::memory_order_release);
        impl_->reconcile(d);
        return HALStatus::noError;
    });
}

OSStatus PipeWireBackend::stopDevice(AudioObjectID deviceID, AudioDeviceIOProcID procID) {
    // A procedure may stop its own device: the stop takes effect after its cycle.
    if (PipeWireIONode::deviceInCycle() == deviceID)
        return PipeWireIONode::stopWithinCycle(procID) ? HALStatus::noError : HALStatus::badObject;
    return impl_->withProc(deviceID, procID, [&](PipeWireDevice& d, std::shared_ptr<PipeWireIOProc> proc) {
        // When the stop returns, no cycle calls the procedure any more; nothing waits for the data
        // thread to come round, and a node no longer needed goes on the loop thread.
        proc->stop();
        impl_->reconcile(d);
        return HALStatus::noError;
    });
}

// --- Aggregates --------------------------------------------------------------------------------------

OSStatus PipeWireBackend::createAggregateDevice(const PlistDictionary& description, AudioObjectID& deviceID) {
    deviceID = kAudioObjectUnknown;
    if (impl_->refuseInsideIOBlock()) return HALStatus::illegalOperation;
    auto lock = impl_->graph->lock();
    auto aggregate = AggregateDescription::read(description);
    if (!aggregate || impl_->deviceByUID(aggregate->uid)) return HALStatus::illegalOperation;
    PipeWireDevice d;
    d.id = impl_->nextObjectID++;
    d.kind = PipeWireDevice::Kind::aggregate;
    d.uid = aggregate->uid;
    d.aggregate = std::move(*aggregate);
    if (const PipeWireDevice* master = impl_->deviceByUID(d.aggregate.masterUID)) d.bufferFrames = master->bufferFrames;
    deviceID = d.id;
    impl_->devices.emplace(d.id, std::move(d));
    impl_->deviceOrder.push_back(deviceID);
    PipeWireDevice& added = impl_->devices.at(deviceID);
    added.seen = {added.aggregate.name, impl_->streamConfiguration(added, HALScope::input),
                  impl_->streamConfiguration(added, HALScope::output), false};
    impl_->reconcile(added);
    impl_->changed(kAudioObjectSystemObject, {HALSelector::devices});
    impl_->flush();
    return HALStatus::noError;
}

OSStatus PipeWireBackend::destroyAggregateDevice(AudioObjectID deviceID) {
    if (impl_->refuseInsideIOBlock()) return HALStatus::illegalOperation;
    auto lock = impl_->graph->lock();
    PipeWireDevice* d = impl_->device(deviceID);
    if (!d || !d->isAggregate()) return HALStatus::badDevice;
    for (auto& proc : d->procs) proc->stop();
    impl_->retire(std::move(d->io));
    impl_->devices.erase(deviceID);
    auto& order = impl_->deviceOrder;
    order.erase(std::remove(order.begin(), order.end(), deviceID), order.end());
    impl_->listeners.forget(deviceID);
    impl_->changed(kAudioObjectSystemObject, {HALSelector::devices});
    // A group that was the default output is no longer; the session manager names the next one.
    impl_->updateDefaults();
    impl_->flush();
    return HALStatus::noError;
}

}  // namespace fw
