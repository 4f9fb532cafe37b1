// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <pipewire/keys.h>
#include <pipewire/loop.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>

#include "CoreAudio/PipeWire/PipeWireBackendImpl.hpp"

// I/O procedures and aggregates. A device runs an I/O node of ours while one of its procedures is
// started; the node is remade when the device's streams change and let go of when the last procedure
// stops or the daemon goes.

namespace fw {
namespace {

// The I/O nodes are looked at this often; one that stood still through this many looks in a row while
// scheduled is made anew.
constexpr std::chrono::nanoseconds kIOWatchInterval = std::chrono::milliseconds(500);
constexpr int kIOStillLooks = 6;
// A link of ours another program removed is made again this long after: a device unplugged takes its
// links first and its ports and node right after, which by then have been reported too.
constexpr std::chrono::nanoseconds kRelinkDelay = std::chrono::milliseconds(50);
// How long a retired I/O node stays linked to what it played: longer than its successor takes to link the
// same devices, even on a loaded machine.
constexpr std::chrono::nanoseconds kRetireLinger = std::chrono::seconds(2);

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

std::uint32_t PipeWireBackend::Impl::ioFrames(const PipeWireDevice& d) const {
    // The buffer size asked for: the device's own, or the largest one of its sub-devices asks for.
    std::uint32_t frames = bufferFrames(d);
    if (d.isAggregate())
        for (const std::string& uid : d.aggregate.subDeviceUIDs)
            if (const PipeWireDevice* sub = const_cast<Impl*>(this)->deviceByUID(uid);
                sub && sub->bufferFrames)
                frames = std::max(frames, *sub->bufferFrames);
    return frames;
}

PipeWireGraph::Properties PipeWireBackend::Impl::ioProperties(const PipeWireDevice& d) const {
    PipeWireGraph::Properties properties;
    std::uint32_t frames = ioFrames(d);
    if (d.isAggregate()) {
        // A public stack's uid names its sink, which other programs find it by.
        properties[PW_KEY_NODE_NAME] = d.aggregate.isPublicStack() ? "ferrowave.io." + d.uid : d.uid;
        properties[PW_KEY_NODE_DESCRIPTION] = d.aggregate.name;
        if (!d.aggregate.clockGroup.empty()) {
            // One node for the whole group, named by its first member, asking for the largest buffer any
            // of its members asks for.
            const auto group = const_cast<Impl*>(this)->groupOf(d);
            properties[PW_KEY_NODE_NAME] = group.front()->uid;
            properties[PW_KEY_NODE_DESCRIPTION] = group.front()->aggregate.name;
            for (const PipeWireDevice* member : group) frames = std::max(frames, ioFrames(*member));
        }
        // One group per clock: every aggregate of one master is scheduled by the same driver, so that
        // what one captures and another plays never drift apart.
        if (!d.aggregate.masterUID.empty()) properties[PW_KEY_NODE_GROUP] = "ferrowave.clock." + d.aggregate.masterUID;
    } else {
        properties[PW_KEY_NODE_NAME] = "ferrowave.io." + d.uid;
        properties[PW_KEY_NODE_DESCRIPTION] = "Ferrowave I/O";
    }
    properties[PW_KEY_NODE_LATENCY] =
        std::to_string(frames) + "/" + std::to_string(static_cast<long long>(std::lround(graphRate())));
    return properties;
}

std::string PipeWireBackend::Impl::quietLatency(const PipeWireDevice& d) const {
    // The usual cycle: the settings' quantum, as a device that asks for none gets.
    const std::uint32_t usual = bufferFrames(PipeWireDevice{});
    const PipeWireGraph::Properties properties = ioProperties(d);
    const auto latency = properties.find(PW_KEY_NODE_LATENCY);
    if (latency == properties.end() || std::strtoul(latency->second.c_str(), nullptr, 10) >= usual) return {};
    return std::to_string(usual) + "/" + std::to_string(static_cast<long long>(std::lround(graphRate())));
}

std::vector<PipeWireDevice*> PipeWireBackend::Impl::groupOf(const PipeWireDevice& d) {
    if (!d.isAggregate() || d.aggregate.clockGroup.empty()) return {device(d.id)};
    std::vector<PipeWireDevice*> group;
    for (AudioObjectID id : deviceOrder)
        if (PipeWireDevice* other = device(id); other && other->isAggregate() &&
                                                other->aggregate.clockGroup == d.aggregate.clockGroup &&
                                                other->aggregate.masterUID == d.aggregate.masterUID)
            group.push_back(other);
    return group;
}

std::shared_ptr<PipeWireIONode> PipeWireBackend::Impl::ioNodeOf(const PipeWireDevice& d) {
    // Every running member holds the node; none does once the last has stopped.
    for (PipeWireDevice* member : groupOf(d))
        if (member->io) return member->io;
    return nullptr;
}

void PipeWireBackend::Impl::reconcile() {
    for (AudioObjectID id : deviceOrder)
        if (PipeWireDevice* d = device(id)) reconcile(*d);
}

void PipeWireBackend::Impl::reconcile(PipeWireDevice& d) {
    const std::vector<PipeWireDevice*> group = groupOf(d);
    // The members that run a procedure now, with their streams.
    struct Running {
        PipeWireDevice* device;
        std::vector<PipeWireStream> inputs;
        std::vector<PipeWireStream> outputs;
    };
    std::vector<Running> running;
    for (PipeWireDevice* member : group) {
        PipeWireDevice& m = *member;
        reconcileGroupSink(m);
        bool present = m.isAggregate() || nodeOf(m) != nullptr;
        // An aggregate waits for sub-devices lost with the daemon, so that its streams come back whole.
        if (m.isAggregate())
            for (const std::string& uid : m.aggregate.subDeviceUIDs)
                if (const PipeWireDevice* sub = deviceByUID(uid); sub && sub->awaiting) present = false;
        if (!graph->isConnected() || !present || !m.anyStarted()) continue;
        Running r{&m, inputStreams(m), outputStreams(m)};
        // A group plays through its sink like every other program, so that its monitor carries all it plays.
        if (m.sink && !r.outputs.empty())
            if (const PipeWireGraph::Node* sink = m.sink->node()) {
                const auto ports = graph->ports(sink->id, /*inputs=*/true);
                for (std::size_t k = 0; k < r.outputs.front().ports.size(); ++k)
                    r.outputs.front().ports[k] = k < ports.size() ? std::vector<std::uint32_t>{ports[k]->id}
                                                                  : std::vector<std::uint32_t>{};
            }
        running.push_back(std::move(r));
    }

    // Capture first: what a member that plays nothing captures, the others play in the same cycle.
    const auto playsNothing = [](const Running& r) {
        for (const auto& proc : r.device->procs)
            if (proc->started.load(std::memory_order_acquire) &&
                (proc->outputStreamOn.size() < r.outputs.size() ||
                 std::find(proc->outputStreamOn.begin(), proc->outputStreamOn.end(), true) !=
                     proc->outputStreamOn.end()))
                return false;
        return true;
    };
    std::stable_partition(running.begin(), running.end(), playsNothing);

    std::shared_ptr<PipeWireIONode> node = ioNodeOf(d);
    if (running.empty()) {
        for (PipeWireDevice* member : group) {
            member->io.reset();
            member->linkedNodes.clear();
            member->reads.clear();
            member->plays.clear();
            member->readsLate.clear();
            if (member->sink)
                if (const PipeWireGraph::Node* sink = member->sink->node())
                    member->linkedNodes.insert(sink->id);
        }
        retire(std::move(node));
        return;
    }

    // Only what a started procedure reads is linked, and only what one plays: a stream every procedure
    // switched off is not, nor an output channel none plays (a virtual device's lanes beyond the pairs in
    // use), and neither has a port in a node made now.
    const auto uses = [](const PipeWireDevice& m, std::size_t stream, std::size_t channel, bool input) {
        return std::any_of(m.procs.begin(), m.procs.end(), [&](const auto& proc) {
            const std::vector<bool>& on = input ? proc->inputStreamOn : proc->outputStreamOn;
            const std::vector<bool>& channelOn = proc->outputChannelOn;
            return proc->started.load(std::memory_order_acquire) && (stream >= on.size() || on[stream]) &&
                   (input || channel >= channelOn.size() || channelOn[channel]);
        });
    };
    // By channel over the member's streams.
    const auto usage = [&](const Running& r, bool input) {
        std::vector<bool> used;
        const auto& streams = input ? r.inputs : r.outputs;
        for (std::size_t k = 0; k < streams.size(); ++k)
            for (std::uint32_t c = 0; c < streams[k].channels; ++c)
                used.push_back(uses(*r.device, k, used.size(), input));
        return used;
    };

    // The node is kept while it serves every running member as it is now, with ports for every channel in
    // use; a member that stopped keeps its place, silent and unlinked, so that the others go on without a gap.
    const bool fits = node && std::all_of(running.begin(), running.end(), [&](const Running& r) {
                          const PipeWireIONode::Layout* layout = node->layoutOf(r.device->id);
                          if (!layout || *layout != layoutOf(r.inputs, r.outputs)) return false;
                          for (const bool input : {true, false}) {
                              const std::vector<bool> used = usage(r, input);
                              for (std::size_t c = 0; c < used.size(); ++c)
                                  if (used[c] && !node->hasPort(r.device->id, c, input)) return false;
                          }
                          return true;
                      });
    const bool made = !fits;
    if (!fits) {
        for (PipeWireDevice* member : group) member->io.reset();
        retire(std::move(node));
        std::vector<PipeWireIONode::Member> members;
        for (const Running& r : running)
            members.push_back({r.device->id, layoutOf(r.inputs, r.outputs), usage(r, true), usage(r, false)});
        node = std::make_shared<PipeWireIONode>(*graph, ioProperties(d), std::move(members), quietLatency(d));
        armIOWatch();
    }
    for (PipeWireDevice* member : group) {
        const bool runs =
            std::any_of(running.begin(), running.end(), [&](const Running& r) { return r.device == member; });
        const bool joins = runs && member->io != node;
        member->io = runs ? node : nullptr;
        if ((made || joins) && node->layoutOf(member->id)) node->setProcs(member->id, member->procs);
    }

    std::vector<std::pair<std::uint32_t, std::uint32_t>> inputLinks, outputLinks;
    std::map<std::uint32_t, std::set<AudioObjectID>> readers, players;
    for (const Running& r : running) {
        const PipeWireDevice& m = *r.device;
        auto [inChannel, outChannel] = node->firstChannels(m.id);
        std::size_t memberChannel = 0;
        for (std::size_t k = 0; k < r.inputs.size(); ++k)
            for (const auto& ports : r.inputs[k].ports) {
                if (uses(m, k, memberChannel, true))
                    for (std::uint32_t id : ports) {
                        inputLinks.emplace_back(id, inChannel);
                        if (const PipeWireGraph::Port* port = graph->port(id))
                            readers[port->node].insert(m.id);
                    }
                ++inChannel;
                ++memberChannel;
            }
        memberChannel = 0;
        for (std::size_t k = 0; k < r.outputs.size(); ++k)
            for (const auto& ports : r.outputs[k].ports) {
                if (uses(m, k, memberChannel, false))
                    for (std::uint32_t id : ports) {
                        outputLinks.emplace_back(outChannel, id);
                        if (const PipeWireGraph::Port* port = graph->port(id))
                            players[port->node].insert(m.id);
                    }
                ++outChannel;
                ++memberChannel;
            }
    }
    // A member that reads what another one plays (a tap of the group's own speaker) reads it a cycle
    // late: one node both playing and reading a device would otherwise wait on itself.
    std::set<std::uint32_t> feedbackFrom;
    for (const auto& [peer, readBy] : readers) {
        const auto played = players.find(peer);
        if (played == players.end()) continue;
        const bool sameMember = std::any_of(readBy.begin(), readBy.end(),
                                            [&](AudioObjectID id) { return played->second.contains(id); });
        if (!sameMember) feedbackFrom.insert(peer);
    }
    // A device the node's own sound reaches through other nodes of ours — a loopback device played by a
    // node that reads what this one plays, however many lie between — closes a circle the server cannot
    // schedule: each node would wait on the other and none would run. This node reads it a cycle late.
    std::set<std::uint32_t> reached;
    std::vector<std::uint32_t> next;
    for (const auto& [peer, playedBy] : players)
        if (reached.insert(peer).second) next.push_back(peer);
    while (!next.empty()) {
        const std::uint32_t device = next.back();
        next.pop_back();
        for (const auto& [id, other] : devices) {
            if (!other.io || other.io == node || !other.reads.contains(device) || other.readsLate.contains(device))
                continue;
            for (std::uint32_t played : other.plays)
                if (reached.insert(played).second) next.push_back(played);
        }
    }
    for (const auto& [peer, readBy] : readers)
        if (reached.contains(peer)) feedbackFrom.insert(peer);
    node->setLinks(inputLinks, outputLinks, feedbackFrom);
    logRemadeLinks(*node);

    std::set<std::uint32_t> linked;
    for (const Running& r : running)
        for (const auto& streams : {r.inputs, r.outputs})
            for (const PipeWireStream& stream : streams)
                for (const auto& ports : stream.ports)
                    for (std::uint32_t id : ports)
                        if (const PipeWireGraph::Port* port = graph->port(id)) linked.insert(port->node);
    if (const std::uint32_t own = node->nodeID()) linked.insert(own);
    for (PipeWireDevice* member : group) {
        member->linkedNodes = linked;
        member->reads.clear();
        member->plays.clear();
        for (const auto& [peer, readBy] : readers) member->reads.insert(peer);
        for (const auto& [peer, playedBy] : players) member->plays.insert(peer);
        member->readsLate = feedbackFrom;
        if (member->sink)
            if (const PipeWireGraph::Node* sink = member->sink->node()) member->linkedNodes.insert(sink->id);
    }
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

void PipeWireBackend::Impl::retire(std::shared_ptr<PipeWireIONode> io) {
    if (!io) return;
    // Without the daemon its core goes at once, and every node of ours on it first.
    if (!graph->isConnected()) return;
    // One that played nothing yet (made a moment ago, and replaced by a node with more ports) goes at once.
    const std::chrono::nanoseconds linger = io->quiesce() ? kRetireLinger : std::chrono::nanoseconds(1);
    const auto until = std::chrono::steady_clock::now() + linger;
    if (retiringIO.empty() || until < retiringIO.front().until) graph->armTimer(retireTimer, linger);
    // In the order they go.
    const auto later = std::ranges::upper_bound(retiringIO, until, {}, &RetiringIO::until);
    retiringIO.insert(later, {std::move(io), until});
}

void PipeWireBackend::Impl::releaseRetired() {
    const auto now = std::chrono::steady_clock::now();
    std::erase_if(retiringIO, [&](const RetiringIO& r) { return r.until <= now; });
    if (!retiringIO.empty())
        graph->armTimer(retireTimer, std::max<std::chrono::nanoseconds>(retiringIO.front().until - now,
                                                                         std::chrono::milliseconds(1)));
}

void PipeWireBackend::Impl::armIOWatch() {
    if (ioWatchArmed || !ioWatchTimer) return;
    ioWatchArmed = true;
    graph->armTimer(ioWatchTimer, kIOWatchInterval, kIOWatchInterval);
}

void PipeWireBackend::Impl::watchIO() {
    std::vector<std::weak_ptr<PipeWireIONode>> seen;
    std::vector<PipeWireDevice*> stuck;
    for (AudioObjectID id : deviceOrder) {
        PipeWireDevice* d = device(id);
        if (!d || !d->io) continue;
        const std::weak_ptr<PipeWireIONode> node = d->io;
        if (std::any_of(seen.begin(), seen.end(), [&](const auto& s) { return !s.owner_before(node) && !node.owner_before(s); }))
            continue;
        seen.push_back(node);
        IOWatch& watch = ioWatches[node];
        const std::uint64_t cycles = d->io->cyclesBegun();
        // Scheduled: a device it reads or plays runs, and with it the driver that runs them all.
        const std::uint32_t own = d->io->nodeID();
        const bool scheduled = graph->isConnected() && own != 0 &&
                               std::any_of(d->linkedNodes.begin(), d->linkedNodes.end(), [&](std::uint32_t peer) {
                                   const PipeWireGraph::Node* n = peer != own ? graph->node(peer) : nullptr;
                                   return n && n->followed && n->running && deviceOfNode(peer);
                               });
        if (cycles != watch.cycles || !scheduled) {
            watch = {cycles, 0, false};
            continue;
        }
        if (++watch.stillLooks < kIOStillLooks) continue;
        if (d->io->isInCycle()) {
            // Held up inside its own cycle: a new node would wait on the same thread. Said once.
            if (!watch.toldStuck)
                log(true, "I/O-Knoten \"" + d->io->nodeName() + "\" hängt in seinem Zyklus — kein Neuaufbau möglich");
            watch.toldStuck = true;
            continue;
        }
        stuck.push_back(d);
    }
    std::erase_if(ioWatches, [](const auto& entry) { return entry.first.expired(); });
    for (PipeWireDevice* d : stuck) {
        const std::string name = d->io->nodeName();
        log(true, "I/O-Knoten \"" + name + "\" wird von PipeWire eingeplant, läuft aber nicht — neu erstellt");
        // Gone before the new one takes its name.
        const auto group = groupOf(*d);
        for (PipeWireDevice* member : group) member->io.reset();
        reconcile(*d);
        for (PipeWireDevice* member : group) {
            ++member->ioRecoveries;
            changed(member->id, {HALSelector::ioRecoveries});
        }
    }
    if (seen.empty() && ioWatchArmed) {
        ioWatchArmed = false;
        graph->armTimer(ioWatchTimer, {});
    }
}

void PipeWireBackend::Impl::onLinkRemoved(std::uint32_t link) {
    for (AudioObjectID id : deviceOrder)
        if (PipeWireDevice* d = device(id); d && d->io && d->io->links().lose(link)) {
            graph->armTimer(relinkTimer, kRelinkDelay);
            return;
        }
}

void PipeWireBackend::Impl::relinkLost() {
    std::vector<std::shared_ptr<PipeWireIONode>> seen;
    for (AudioObjectID id : deviceOrder) {
        PipeWireDevice* d = device(id);
        if (!d || !d->io || std::find(seen.begin(), seen.end(), d->io) != seen.end()) continue;
        seen.push_back(d->io);
        if (d->io->links().lostAny()) reconcile(*d);
    }
}

void PipeWireBackend::Impl::logRemadeLinks(PipeWireIONode& node) {
    const auto label = [&](std::uint32_t portID) {
        const PipeWireGraph::Port* port = graph->port(portID);
        const PipeWireGraph::Node* peer = port ? graph->node(port->node) : nullptr;
        const auto name = peer ? PipeWireProperties::find(peer->properties, PW_KEY_NODE_NAME) : std::nullopt;
        return "\"" + std::string(name.value_or("?")) + ":" + (port ? port->name : "?") + "\"";
    };
    for (const auto& [output, input] : node.links().takeRemade())
        log(false, "Verbindung " + label(output) + " → " + label(input) + " wurde von außen entfernt — neu hergestellt");
}

void PipeWireBackend::Impl::onDataThreadWake() {
    for (AudioObjectID id : deviceOrder)
        if (PipeWireDevice* d = device(id); d && d->io) {
            d->io->followQuietness();
            if (d->io->takeJustBound()) reconcile(*d);
        }
    stopWithinCycle();
}

void PipeWireBackend::Impl::stopWithinCycle() {
    // A procedure stopped its own device from inside its cycle: let go of what no longer runs.
    for (AudioObjectID id : deviceOrder)
        if (PipeWireDevice* d = device(id); d && d->io && !d->anyStarted()) {
            reconcile(*d);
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
    if (const auto node = impl_->ioNodeOf(*d)) node->setProcs(d->id, d->procs);
    procID = proc->id;
    return HALStatus::noError;
}

OSStatus PipeWireBackend::destroyIOProcID(AudioObjectID deviceID, AudioDeviceIOProcID procID) {
    return impl_->withProc(deviceID, procID, [&](PipeWireDevice& d, std::shared_ptr<PipeWireIOProc> proc) {
        proc->stop();
        d.procs.erase(std::remove(d.procs.begin(), d.procs.end(), proc), d.procs.end());
        // The plan without it is in place, and no cycle calls it any more.
        if (const auto node = impl_->ioNodeOf(d)) node->setProcs(d.id, d.procs);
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
    // The rest of its clock group goes on; its node lets go of this member's procedures.
    if (const auto node = impl_->ioNodeOf(*d)) node->setProcs(d->id, {});
    d->procs.clear();
    impl_->reconcile(*d);
    const bool awaited = !d->awaitedPrograms.empty();
    impl_->devices.erase(deviceID);
    // Programs it held for a tap are heard on their outputs again.
    if (awaited) impl_->updateMuting();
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
