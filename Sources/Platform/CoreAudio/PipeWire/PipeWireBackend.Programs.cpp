// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <pipewire/pipewire.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

#include "CoreAudio/PipeWire/PipeWireBackendImpl.hpp"
#include "CoreAudio/RunningApplications.hpp"

// Programs and process taps. A program is the process behind the session's output streams
// (Stream/Output/Audio). A tap takes the streams it covers by links of ours into the aggregates that read
// it; a tap that mutes them moves them, through the session manager's "target.object" metadata, to a sink
// of ours that nobody hears. That sink goes with this program, so a crash gives the streams back to their
// outputs as the session manager restores them.

namespace fw {
namespace {

using PipeWireProperties::Side;

constexpr std::string_view kOwnBundleID = "design.kelvane.ferrowave";
constexpr std::string_view kMutedSinkPrefix = "ferrowave.muted.";
// The session manager of Debian 12 suspends idle nodes after a delay and crashes when the node has gone
// by then; the nodes of ours that come and go are never suspended.
constexpr const char* kNoIdleSuspend = "session.suspend-timeout-seconds";
// How long a new stream of an awaited program is held off its output for a tap to take it: the owner
// reacts to the program's start within two seconds; one that never does gives the program back.
constexpr std::chrono::seconds kAwaitedHold{5};

bool isProgramStream(const PipeWireGraph::Node& node) {
    return PipeWireProperties::find(node.properties, PW_KEY_MEDIA_CLASS) == "Stream/Output/Audio";
}

}  // namespace

PipeWireProcess* PipeWireBackend::Impl::process(AudioObjectID id) {
    auto it = processes.find(id);
    return it == processes.end() ? nullptr : &it->second;
}

PipeWireProcess* PipeWireBackend::Impl::processOfPID(std::int32_t pid) {
    for (auto& [id, p] : processes)
        if (p.program.pid == pid) return &p;
    return nullptr;
}

std::optional<PipeWireProperties::Program> PipeWireBackend::Impl::programOf(const PipeWireGraph::Node& stream) const {
    const PipeWireGraph::Object* client = nullptr;
    if (const auto clientID = PipeWireProperties::integer(stream.properties, PW_KEY_CLIENT_ID)) {
        const auto& clients = graph->clients();
        if (auto it = clients.find(static_cast<std::uint32_t>(*clientID)); it != clients.end()) client = &it->second;
    }
    return PipeWireProperties::program(stream.properties, client ? &client->properties : nullptr);
}

void PipeWireBackend::Impl::refreshProcesses() {
    struct Seen {
        PipeWireProperties::Program program;
        bool playing = false;
    };
    // This program is listed whether it plays or not: system-audio taps leave it out by its process.
    const std::int32_t self = RunningApplications::currentPID();
    std::map<std::int32_t, Seen> now;
    now[self].program = {self, std::string(kOwnBundleID), "Ferrowave", {}};
    if (graph->isConnected()) {
        const auto seenAt = std::chrono::steady_clock::now();
        for (const auto& [id, node] : graph->nodes()) {
            if (!isProgramStream(node)) continue;
            streamsFirstSeen.try_emplace(id, seenAt);
            const auto program = programOf(node);
            if (!program) continue;
            auto [it, added] = now.try_emplace(program->pid);
            if (added) it->second.program = *program;
            it->second.playing = it->second.playing || node.running;
        }
    }
    bool listChanged = false;
    for (auto it = processes.begin(); it != processes.end();) {
        if (now.count(it->second.program.pid)) {
            ++it;
            continue;
        }
        processOrder.erase(std::remove(processOrder.begin(), processOrder.end(), it->first), processOrder.end());
        listeners.forget(it->first);
        it = processes.erase(it);
        listChanged = true;
    }
    for (auto& [pid, seen] : now) {
        if (PipeWireProcess* existing = processOfPID(pid)) {
            existing->program = seen.program;
            if (existing->playing != seen.playing) {
                existing->playing = seen.playing;
                changed(existing->id, {HALSelector::processIsRunning});
            }
            continue;
        }
        PipeWireProcess p{nextObjectID++, seen.program, seen.playing};
        processOrder.push_back(p.id);
        processes.emplace(p.id, std::move(p));
        listChanged = true;
    }
    if (listChanged) changed(kAudioObjectSystemObject, {HALSelector::processObjectList});
}

// --- Taps ----------------------------------------------------------------------------------------------

PipeWireTap* PipeWireBackend::Impl::tapByUID(std::string_view uid) {
    for (auto& [id, tap] : taps)
        if (tap.uid == uid) return &tap;
    return nullptr;
}

bool PipeWireBackend::Impl::tapTakes(const PipeWireTap& tap, const PipeWireGraph::Node& node) {
    using Kind = HAL::ProcessTapDescription::Kind;
    if (tap.description.kind == Kind::deviceStream || !isProgramStream(node)) return false;
    const auto program = programOf(node);
    const PipeWireProcess* owner = program ? processOfPID(program->pid) : nullptr;
    const bool isListed = owner && tap.description.lists(owner->id, owner->program.bundleID);
    return tap.description.kind == Kind::stereoMixdown ? isListed : !isListed;
}

std::vector<std::uint32_t> PipeWireBackend::Impl::tappedStreams(const PipeWireTap& tap) {
    std::vector<std::uint32_t> streams;
    if (!graph->isConnected()) return streams;
    for (const auto& [id, node] : graph->nodes())
        if (tapTakes(tap, node)) streams.push_back(id);
    return streams;
}

PipeWireStream PipeWireBackend::Impl::tapStream(const PipeWireTap& tap) {
    PipeWireStream stream;
    stream.channels = 2;
    stream.ports.resize(2);
    if (tap.description.kind == HAL::ProcessTapDescription::Kind::deviceStream) {
        // What the device plays, from its monitor: its one stream, as a stereo pair.
        const PipeWireDevice* d = deviceByUID(tap.description.deviceUID);
        // A group plays what it plays through its sink.
        const PipeWireGraph::Node* node = d ? (d->sink ? d->sink->node() : nodeOf(*d)) : nullptr;
        if (!node || tap.description.stream != 0) return stream;
        const auto monitors = graph->ports(node->id, /*inputs=*/false, /*monitors=*/true);
        if (monitors.empty()) return stream;
        stream.ports[0].push_back(monitors[0]->id);
        stream.ports[1].push_back(monitors[std::min<std::size_t>(1, monitors.size() - 1)]->id);
        return stream;
    }
    for (std::uint32_t node : tappedStreams(tap)) {
        for (const PipeWireGraph::Port* port : graph->ports(node, /*inputs=*/false)) {
            const Side side = PipeWireProperties::sideOf(port->channel);
            if (side != Side::right) stream.ports[0].push_back(port->id);
            if (side != Side::left) stream.ports[1].push_back(port->id);
        }
    }
    return stream;
}

void PipeWireBackend::Impl::updateMuting() {
    std::set<std::uint32_t> wanted;
    for (const auto& [id, tap] : taps)
        if (tap.description.kind != HAL::ProcessTapDescription::Kind::deviceStream &&
            tap.description.muteBehavior != HAL::TapMuteBehavior::unmuted)
            for (std::uint32_t stream : tappedStreams(tap)) wanted.insert(stream);
    // A program an aggregate awaits is held off its output from its first stream on, before the session
    // manager has it play there, until the tap its owner makes takes it — or, should none come, for a
    // few seconds.
    std::set<std::string> awaited;
    for (const auto& [id, d] : devices) awaited.insert(d.awaitedPrograms.begin(), d.awaitedPrograms.end());
    std::optional<std::chrono::steady_clock::time_point> nextRelease;
    if (!awaited.empty() && graph->isConnected()) {
        const auto now = std::chrono::steady_clock::now();
        for (const auto& [id, node] : graph->nodes()) {
            const auto seen = streamsFirstSeen.find(id);
            if (wanted.contains(id) || seen == streamsFirstSeen.end() || now - seen->second >= kAwaitedHold) continue;
            const auto program = programOf(node);
            if (!program || !awaited.contains(program->bundleID)) continue;
            wanted.insert(id);
            nextRelease = std::min(nextRelease.value_or(seen->second + kAwaitedHold), seen->second + kAwaitedHold);
        }
    }
    if (holdTimer) {
        auto wait = nextRelease ? std::chrono::duration_cast<std::chrono::nanoseconds>(
                                      *nextRelease - std::chrono::steady_clock::now() + std::chrono::milliseconds(10))
                                : std::chrono::nanoseconds(0);
        if (nextRelease && wait.count() <= 0) wait = std::chrono::nanoseconds(1);
        graph->armTimer(holdTimer, wait);
    }
    if (!graph->isConnected()) {
        mutedStreams.clear();
        mutedSink = nullptr;
        return;
    }
    if (!wanted.empty() && !mutedSink) {
        mutedSinkName = std::string(kMutedSinkPrefix) + std::to_string(RunningApplications::currentPID());
        // Nobody listens to it, and the session manager never makes it a default while a device is there.
        mutedSink = graph->createObject("adapter", PW_TYPE_INTERFACE_Node, PW_VERSION_NODE,
                                        {{"factory.name", "support.null-audio-sink"},
                                         {PW_KEY_NODE_NAME, mutedSinkName},
                                         {PW_KEY_NODE_DESCRIPTION, "Ferrowave"},
                                         {PW_KEY_MEDIA_CLASS, "Audio/Sink"},
                                         {"audio.position", "[ FL FR ]"},
                                         {PW_KEY_PRIORITY_SESSION, "0"},
                                         {kNoIdleSuspend, "0"},
                                         {PW_KEY_OBJECT_LINGER, "false"}});
    }
    for (std::uint32_t stream : wanted)
        if (!mutedStreams.count(stream))
            graph->setMetadata("default", stream, "target.object", "", mutedSinkName.c_str());
    for (std::uint32_t stream : mutedStreams)
        if (!wanted.count(stream) && graph->node(stream))
            graph->setMetadata("default", stream, "target.object", "", nullptr);
    // The sink stays once made: making it anew under its name while the session manager still moves
    // streams away from the old one races it.
    mutedStreams = std::move(wanted);
}

void PipeWireBackend::Impl::forgetStaleMuting() {
    // Moves a crashed run of this program left behind point at a sink that is gone for good.
    for (const auto& [subject, value] : graph->metadataEntries("default", "target.object"))
        if (value.starts_with(kMutedSinkPrefix) && value != mutedSinkName)
            graph->setMetadata("default", subject, "target.object", "", nullptr);
}

OSStatus PipeWireBackend::createProcessTap(const HAL::ProcessTapDescription& description, AudioObjectID& tapID) {
    tapID = kAudioObjectUnknown;
    if (impl_->refuseInsideIOBlock()) return HALStatus::illegalOperation;
    auto lock = impl_->graph->lock();
    const std::string uid = description.uuid.uuidString();
    if (impl_->tapByUID(uid)) return HALStatus::illegalOperation;
    PipeWireTap tap{impl_->nextObjectID++, uid, description};
    tapID = tap.id;
    impl_->taps.emplace(tap.id, std::move(tap));
    impl_->updateMuting();
    for (auto& [id, d] : impl_->devices) impl_->announceStreams(d);
    impl_->reconcile();
    impl_->flush();
    return HALStatus::noError;
}

OSStatus PipeWireBackend::destroyProcessTap(AudioObjectID tapID) {
    if (impl_->refuseInsideIOBlock()) return HALStatus::illegalOperation;
    auto lock = impl_->graph->lock();
    if (!impl_->taps.erase(tapID)) return HALStatus::badObject;
    impl_->updateMuting();
    for (auto& [id, d] : impl_->devices) impl_->announceStreams(d);
    impl_->reconcile();
    impl_->flush();
    return HALStatus::noError;
}

// --- The desktop -------------------------------------------------------------------------------------

std::optional<RunningApplications::Application> PipeWireBackend::application(std::int32_t pid) {
    auto lock = impl_->graph->lock();
    const PipeWireProcess* p = impl_->processOfPID(pid);
    if (!p) return std::nullopt;
    return RunningApplications::Application{p->program.name, p->program.bundleID, true};
}

std::int32_t PipeWireBackend::responsiblePID(std::int32_t pid) { return pid; }

bool PipeWireBackend::isAlive(std::int32_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

}  // namespace fw
