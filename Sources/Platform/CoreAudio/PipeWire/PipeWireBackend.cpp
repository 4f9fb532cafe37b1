// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "CoreAudio/PipeWire/PipeWireBackend.hpp"

#include <pipewire/pipewire.h>
#include <algorithm>
#include <utility>

#include "CoreAudio/PipeWire/PipeWireBackendImpl.hpp"
#include "Foundation/LogBackend.hpp"

// The back end's life, its devices as the daemon's nodes come and go, and what the daemon's metadata
// says of defaults, rates and buffer sizes. Properties, I/O and aggregates are in the other
// PipeWireBackend.*.cpp files.

namespace fw {
namespace {

using PipeWireProperties::DeviceClass;

/// Nodes of ours that are no devices of the hardware layer (I/O nodes, tap sinks).
constexpr std::string_view kPrivateNodePrefix = "ferrowave.";
/// How long a device lost with the daemon is kept: while the daemon is away, and once it is back.
constexpr std::chrono::seconds kAwaitDaemon{60};
constexpr std::chrono::seconds kAwaitDevices{5};

std::optional<double> settingsNumber(const PipeWireGraph& graph, std::string_view key) {
    const auto text = graph.metadata("settings", 0, key);
    if (!text) return std::nullopt;
    const auto numbers = PipeWireProperties::numbersInList(*text);
    if (numbers.empty()) return std::nullopt;
    return static_cast<double>(numbers.front());
}

}  // namespace

bool PipeWireDevice::anyStarted() const {
    return std::any_of(procs.begin(), procs.end(),
                       [](const auto& proc) { return proc->started.load(std::memory_order_acquire); });
}

// --- Life --------------------------------------------------------------------------------------------

PipeWireBackend::PipeWireBackend(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

template <void (PipeWireBackend::Impl::*work)()>
spa_source* PipeWireBackend::Impl::addTimer() {
    return graph->addTimer(
        [](void* data, std::uint64_t) {
            auto* impl = static_cast<Impl*>(data);
            (impl->*work)();
            impl->flush();
        },
        this);
}

std::unique_ptr<PipeWireBackend> PipeWireBackend::connect(std::chrono::milliseconds timeout) {
    auto graph = PipeWireGraph::connect("Ferrowave", timeout);
    if (!graph) return nullptr;
    auto impl = std::make_unique<Impl>();
    Impl& i = *impl;
    i.graph = std::move(graph);
    auto lock = i.graph->lock();
    i.graph->setObserver([&i](const PipeWireGraph::Event& event) { i.onGraphEvent(event); });
    i.graph->setWakeHandler([&i] { i.onDataThreadWake(); });
    i.awaitTimer = i.addTimer<&Impl::forgetAwaitedDevices>();
    for (const auto& [id, node] : i.graph->nodes()) i.addNodeDevice(node);
    i.updateDefaults();
    i.forgetStaleMuting();
    i.refreshProcesses();
    // Streams that played before this program came are no new starts.
    for (auto& [id, seen] : i.streamsFirstSeen) seen = {};
    i.holdTimer = i.addTimer<&Impl::updateMuting>();
    i.retireTimer = i.addTimer<&Impl::releaseRetired>();
    i.ioWatchTimer = i.addTimer<&Impl::watchIO>();
    i.relinkTimer = i.addTimer<&Impl::relinkLost>();
    i.updateDriverPlugIn();
    i.loadDriverConfiguration(i.readDriverConfigurationFile());
    i.loadInstalledDriver();
    i.pending.clear();  // nobody listens yet
    return std::unique_ptr<PipeWireBackend>(new PipeWireBackend(std::move(impl)));
}

PipeWireBackend::~PipeWireBackend() {
    {
        auto lock = impl_->graph->lock();
        impl_->graph->setObserver(nullptr);
        impl_->graph->setWakeHandler(nullptr);
        if (impl_->awaitTimer) impl_->graph->destroySource(impl_->awaitTimer);
        if (impl_->retireTimer) impl_->graph->destroySource(impl_->retireTimer);
        if (impl_->ioWatchTimer) impl_->graph->destroySource(impl_->ioWatchTimer);
        if (impl_->relinkTimer) impl_->graph->destroySource(impl_->relinkTimer);
        if (impl_->holdTimer) impl_->graph->destroySource(impl_->holdTimer);
        impl_->holdTimer = nullptr;
        impl_->retiringIO.clear();
        for (auto& [id, device] : impl_->devices) {
            for (auto& proc : device.procs) proc->started.store(false, std::memory_order_release);
            device.io.reset();
            device.sink.reset();
            device.awaitedPrograms.clear();
        }
        // Muted programs are heard on their outputs again; the driver's devices stay.
        impl_->taps.clear();
        impl_->updateMuting();
        if (impl_->mutedSink) impl_->graph->destroyProxy(impl_->mutedSink);
        impl_->mutedSink = nullptr;
        for (pw_proxy* proxy : impl_->driverProxies) impl_->graph->destroyProxy(proxy);
        impl_->driverProxies.clear();
        if (impl_->forcedRate) impl_->graph->setMetadata("settings", 0, "clock.force-rate", "", "0");
        // What was asked of the daemon last (a volume, a default) reaches it before the connection goes.
        impl_->graph->sync(std::chrono::seconds(1));
    }
    impl_->listeners.clear();
    impl_->graph.reset();
}

// --- Lookup ------------------------------------------------------------------------------------------

PipeWireDevice* PipeWireBackend::Impl::device(AudioObjectID id) {
    auto it = devices.find(id);
    return it == devices.end() ? nullptr : &it->second;
}

PipeWireDevice* PipeWireBackend::Impl::deviceByUID(std::string_view uid) {
    for (AudioObjectID id : deviceOrder)
        if (PipeWireDevice* d = device(id); d && d->uid == uid) return d;
    return nullptr;
}

PipeWireDevice* PipeWireBackend::Impl::deviceOfNode(std::uint32_t node) {
    if (node == 0) return nullptr;
    for (auto& [id, d] : devices)
        if (d.kind == PipeWireDevice::Kind::node && d.node == node) return &d;
    return nullptr;
}

const PipeWireGraph::Node* PipeWireBackend::Impl::nodeOf(const PipeWireDevice& d) const {
    return d.kind == PipeWireDevice::Kind::node && d.node ? graph->node(d.node) : nullptr;
}

DeviceClass PipeWireBackend::Impl::classOf(const PipeWireDevice& d) const {
    const PipeWireGraph::Node* node = nodeOf(d);
    return node ? PipeWireProperties::deviceClass(node->properties) : DeviceClass::none;
}

// --- Changes -----------------------------------------------------------------------------------------

void PipeWireBackend::Impl::changed(AudioObjectID object, const AudioObjectPropertyAddress& address) {
    pending.emplace_back(object, address);
}

void PipeWireBackend::Impl::flush() {
    if (pending.empty()) return;
    listeners.post(pending);
    pending.clear();
}

void PipeWireBackend::Impl::addNodeDevice(const PipeWireGraph::Node& node) {
    const DeviceClass kind = PipeWireProperties::deviceClass(node.properties);
    if (kind == DeviceClass::none) return;
    const std::string uid = PipeWireProperties::uid(node.properties, node.serial);
    if (uid.starts_with(kPrivateNodePrefix) || deviceOfNode(node.id)) return;
    // A group's sink is the group itself.
    if (const PipeWireDevice* group = deviceByUID(uid); group && group->isAggregate()) return;
    if (!isWhole(node)) return;
    // Back with the daemon, it is the device that waited for it: the same object, alive again, its
    // procedures played on the new node. Listeners are told only what differs (its streams, its name), so
    // that the patches on it, already heard again, are not rebuilt for its return.
    if (PipeWireDevice* back = deviceByUID(uid); back && back->awaiting) {
        back->awaiting = false;
        back->node = node.id;
        changed(back->id, {HALSelector::deviceIsAlive});
        const std::string name = PipeWireProperties::displayName(node.properties, node.serial);
        if (name != back->seen.name) {
            back->seen.name = name;
            changed(back->id, {HALSelector::name});
        }
        const PipeWireDevice::Seen before = back->seen;
        announceStreams(*back);
        // Back with other channels, it is a changed device to the patches that use it.
        if (back->seen.input != before.input || back->seen.output != before.output)
            changed(kAudioObjectSystemObject, {HALSelector::devices});
        announceRunning(*back);
        return;
    }
    PipeWireDevice d;
    d.id = nextObjectID++;
    d.kind = PipeWireDevice::Kind::node;
    d.uid = uid;
    d.node = node.id;
    const AudioObjectID id = d.id;
    devices.emplace(id, std::move(d));
    deviceOrder.push_back(id);
    PipeWireDevice& added = devices.at(id);
    added.seen = {PipeWireProperties::displayName(node.properties, node.serial),
                  streamConfiguration(added, HALScope::input), streamConfiguration(added, HALScope::output),
                  isRunning(added)};
    changed(kAudioObjectSystemObject, {HALSelector::devices});
}

bool PipeWireBackend::Impl::isWhole(const PipeWireGraph::Node& node) const {
    // A device is shown once all the channels it declares are there, as a plugged-in device appears
    // whole, and it keeps its streams while its ports go before it: a device changing port by port
    // would change the patches on it with each.
    const std::uint32_t declared = PipeWireProperties::declaredChannels(node.properties);
    const auto whole = [&](std::size_t ports) { return ports > 0 && ports >= declared; };
    const std::size_t monitors = graph->ports(node.id, false, true).size();
    return PipeWireProperties::deviceClass(node.properties) == DeviceClass::source
               ? whole(graph->ports(node.id, false).size()) || whole(monitors)
               : whole(graph->ports(node.id, true).size()) && (!isDriverNode(node) || whole(monitors));
}

void PipeWireBackend::Impl::removeNodeDevice(std::uint32_t node) {
    PipeWireDevice* d = deviceOfNode(node);
    if (!d) return;
    if (!graph->isConnected()) {
        // The daemon went: the device waits for it to come back (a while), so that the patches are not
        // torn down in the moment it is away, and are made anew on its devices once it is back.
        d->io.reset();
        d->node = 0;
        d->awaiting = true;
        changed(d->id, {HALSelector::deviceIsAlive});
        return;
    }
    const AudioObjectID id = d->id;
    log(false, "Gerät entfernt: \"" + d->seen.name + "\" (" + d->uid + ")");
    // Procedures on the device stop with it; their owners destroy them later.
    for (auto& proc : d->procs) proc->started.store(false, std::memory_order_release);
    d->io.reset();
    devices.erase(id);
    deviceOrder.erase(std::remove(deviceOrder.begin(), deviceOrder.end(), id), deviceOrder.end());
    changed(kAudioObjectSystemObject, {HALSelector::devices});
}

void PipeWireBackend::Impl::announceStreams(PipeWireDevice& d) {
    for (std::uint32_t scope : {HALScope::input, HALScope::output}) {
        StreamConfiguration now = streamConfiguration(d, scope);
        StreamConfiguration& seen = scope == HALScope::input ? d.seen.input : d.seen.output;
        if (now == seen) continue;
        seen = std::move(now);
        changed(d.id, {HALSelector::streamConfiguration, scope});
    }
}

void PipeWireBackend::Impl::updateDefaults() {
    // While the daemon is away its metadata is too: the defaults stay what they were.
    if (!graph->isConnected()) return;
    // Back with the daemon, a default its session manager has not stated again yet stays what it was
    // while its device is there: else each return would change the default twice, and every running
    // patch would be rebuilt for it.
    const auto sink = graph->metadata("default", 0, "default.audio.sink");
    const auto source = graph->metadata("default", 0, "default.audio.source");
    if (sink || source) defaultsAwaited = false;
    auto lookup = [&](const std::optional<std::string>& value, AudioObjectID current) {
        if (!value) return defaultsAwaited && device(current) ? current : kAudioObjectUnknown;
        const auto name = PipeWireProperties::nameInJSON(*value);
        const PipeWireDevice* d = name ? deviceByUID(*name) : nullptr;
        return d ? d->id : kAudioObjectUnknown;
    };
    const AudioObjectID output = lookup(sink, defaultOutput);
    const AudioObjectID input = lookup(source, defaultInput);
    if (output != defaultOutput) {
        defaultOutput = output;
        changed(kAudioObjectSystemObject, {HALSelector::defaultOutputDevice});
        changed(kAudioObjectSystemObject, {HALSelector::defaultSystemOutputDevice});
    }
    if (input != defaultInput) {
        defaultInput = input;
        changed(kAudioObjectSystemObject, {HALSelector::defaultInputDevice});
    }
}

void PipeWireBackend::Impl::forgetAwaitedDevices() {
    std::vector<AudioObjectID> gone;
    for (const auto& [id, d] : devices)
        if (d.awaiting) gone.push_back(id);
    for (AudioObjectID id : gone) {
        const PipeWireDevice& d = devices.at(id);
        log(false, "Gerät entfernt, nicht mit dem Daemon zurückgekehrt: \"" + d.seen.name + "\" (" + d.uid + ")");
        devices.erase(id);
        deviceOrder.erase(std::remove(deviceOrder.begin(), deviceOrder.end(), id), deviceOrder.end());
    }
    // The defaults are what the daemon says from now on, stated or not.
    defaultsAwaited = false;
    if (gone.empty()) {
        updateDefaults();
        return;
    }
    changed(kAudioObjectSystemObject, {HALSelector::devices});
    // A driver whose clock did not come back is no longer loaded.
    updateDriverPlugIn();
    updateDefaults();
    for (auto& [id, d] : devices) announceStreams(d);
    reconcile();
}

void PipeWireBackend::Impl::onConnectionChanged() {
    // Devices that do not come back with the daemon, or while it stays away, are gone after a while.
    graph->armTimer(awaitTimer, graph->isConnected() ? kAwaitDevices : kAwaitDaemon);
    if (!graph->isConnected()) {
        std::size_t awaited = 0;
        for (const auto& [id, d] : devices) awaited += d.awaiting ? 1 : 0;
        defaultsAwaited = true;
        if (!std::exchange(daemonLost, true))
            log(true, "PipeWire-Daemon verloren — " + std::to_string(awaited) + " Geräte warten bis zu " +
                          std::to_string(kAwaitDaemon.count()) + " s auf ihn");
        // Everything of ours on the old connection goes with it; the driver's devices linger in the daemon.
        retiringIO.clear();
        if (mutedSink) graph->destroyProxy(mutedSink);
        mutedSink = nullptr;
        mutedStreams.clear();
        for (pw_proxy* proxy : driverProxies) graph->destroyProxy(proxy);
        driverProxies.clear();
        driverNamesGoing.clear();
        driverNamesComing.clear();
        clockPending = false;
    } else {
        daemonLost = false;
        log(false, "PipeWire-Daemon wieder verbunden");
        forgetStaleMuting();
        // The driver's devices went with the daemon, which has shown all its nodes by now: they are made
        // again at once, so that the patches rebuilt on the devices coming back find them soon.
        loadInstalledDriver();
    }
    refreshProcesses();
    updateDriverPlugIn();
    reconcile();
}

void PipeWireBackend::Impl::onNodeGone(std::uint32_t node) {
    // Only the devices that used the node are touched: another program's stream going changes nothing else.
    const PipeWireDevice* gone = deviceOfNode(node);
    const auto concerned = concernedBy(node, gone ? gone->uid : std::string());
    removeNodeDevice(node);
    // A muted stream's move goes with it: a new node given its id must not be muted.
    if (mutedStreams.erase(node)) graph->setMetadata("default", node, "target.object", "", nullptr);
    streamsFirstSeen.erase(node);
    updateDefaults();
    refreshProcesses();
    updateDriverPlugIn();
    updateMuting();
    refreshConcerned(concerned);
}

std::string PipeWireBackend::Impl::uidOfNode(std::uint32_t id) const {
    const PipeWireGraph::Node* node = graph->node(id);
    return node ? PipeWireProperties::uid(node->properties, node->serial) : std::string();
}

void PipeWireBackend::Impl::onGraphEvent(const PipeWireGraph::Event& event) {
    using Change = PipeWireGraph::Change;
    switch (event.change) {
        case Change::connection: onConnectionChanged(); break;
        case Change::nodeAdded:
            if (const PipeWireGraph::Node* node = graph->node(event.id)) addNodeDevice(*node);
            updateDefaults();
            refreshProcesses();
            updateDriverPlugIn();
            updateMuting();
            refreshConcerned(concernedBy(event.id, uidOfNode(event.id)));
            break;
        case Change::nodeRemoved:
            onNodeGone(event.id);
            if (clockPending || !driverNamesGoing.empty()) makeMissingDriverDevices();
            break;
        case Change::nodeProperties:
            // The full properties come after the node: its name, its program, whether it is the driver's.
            if (PipeWireDevice* d = deviceOfNode(event.id)) {
                const PipeWireGraph::Node* node = nodeOf(*d);
                const std::string name = PipeWireProperties::displayName(node->properties, node->serial);
                if (name != d->seen.name) {
                    d->seen.name = name;
                    changed(d->id, {HALSelector::name});
                }
            }
            refreshProcesses();
            updateDriverPlugIn();
            updateMuting();
            refreshConcerned(concernedBy(event.id, uidOfNode(event.id)));
            break;
        case Change::nodeState:
            if (PipeWireDevice* d = deviceOfNode(event.id)) announceRunning(*d);
            refreshProcesses();
            break;
        case Change::nodeVolume:
            if (PipeWireDevice* d = deviceOfNode(event.id)) {
                const std::uint32_t scope = classOf(*d) == DeviceClass::source ? HALScope::input : HALScope::output;
                changed(d->id, {HALSelector::volumeScalar, scope, HALElement::main});
                const PipeWireGraph::Node* node = nodeOf(*d);
                for (std::uint32_t element = 1; node && element <= node->channelVolumes.size(); ++element)
                    changed(d->id, {HALSelector::volumeScalar, scope, element});
                changed(d->id, {HALSelector::mute, scope, HALElement::main});
            }
            break;
        case Change::ports:
            if (const PipeWireGraph::Node* node = graph->node(event.id); node && !deviceOfNode(event.id)) {
                addNodeDevice(*node);
                updateDefaults();
            } else if (node && deviceOfNode(event.id) && !isWhole(*node)) {
                break;  // a device whose ports go before it: it goes whole
            }
            refreshConcerned(concernedBy(event.id, uidOfNode(event.id)));
            break;
        case Change::clients:
            // Which program a stream belongs to may have come with its client.
            refreshProcesses();
            updateMuting();
            reconcileTapping();
            break;
        case Change::metadata:
            if (event.name == "default") updateDefaults();
            if (event.name == "settings" && event.key.starts_with("clock.")) {
                for (AudioObjectID id : deviceOrder) {
                    changed(id, {HALSelector::nominalSampleRate});
                    changed(id, {HALSelector::availableNominalSampleRates});
                    changed(id, {HALSelector::bufferFrameSize});
                }
            }
            break;
        case Change::links:
            if (!graph->links().contains(event.id)) onLinkRemoved(event.id);
            break;
        case Change::deviceProperties: break;
    }
    flush();
}

void PipeWireBackend::Impl::log(bool error, const std::string& message) {
    LogBackend::write("design.kelvane.Ferrowave", "hw", error ? LogBackend::Type::error : LogBackend::Type::defaultType,
                      message);
}

// --- Settings ----------------------------------------------------------------------------------------

double PipeWireBackend::Impl::graphRate() const {
    if (const auto forced = settingsNumber(*graph, "clock.force-rate"); forced && *forced > 0) return *forced;
    return settingsNumber(*graph, "clock.rate").value_or(48000);
}

std::vector<double> PipeWireBackend::Impl::allowedRates() const {
    std::vector<double> rates;
    if (const auto text = graph->metadata("settings", 0, "clock.allowed-rates"))
        for (std::int64_t rate : PipeWireProperties::numbersInList(*text))
            if (rate >= 8000 && rate <= 768000) rates.push_back(static_cast<double>(rate));
    const double current = graphRate();
    if (std::find(rates.begin(), rates.end(), current) == rates.end()) rates.push_back(current);
    std::sort(rates.begin(), rates.end());
    return rates;
}

std::uint32_t PipeWireBackend::Impl::bufferFrames(const PipeWireDevice& d) const {
    const double minimum = settingsNumber(*graph, "clock.min-quantum").value_or(16);
    const double maximum = settingsNumber(*graph, "clock.max-quantum").value_or(8192);
    double frames = settingsNumber(*graph, "clock.quantum").value_or(1024);
    if (const auto forced = settingsNumber(*graph, "clock.force-quantum"); forced && *forced > 0) frames = *forced;
    if (d.bufferFrames) frames = *d.bufferFrames;
    return static_cast<std::uint32_t>(std::clamp(frames, minimum, std::max(minimum, maximum)));
}

bool PipeWireBackend::Impl::isRunning(const PipeWireDevice& d) const {
    if (d.awaiting) return false;
    if (d.io && d.anyStarted()) return true;
    const PipeWireGraph::Node* node = nodeOf(d);
    return node && node->running;
}

// --- The desktop -------------------------------------------------------------------------------------

// No privacy database guards capture on this desktop: the daemon's own access rules apply.
int PipeWireBackend::privacyPreflight(std::string_view) { return 0; }

void PipeWireBackend::privacyRequest(std::string_view, std::function<void(bool)> completion) { completion(true); }

}  // namespace fw
