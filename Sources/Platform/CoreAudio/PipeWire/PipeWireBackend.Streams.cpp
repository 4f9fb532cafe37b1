// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "CoreAudio/PipeWire/PipeWireBackendImpl.hpp"

// The streams of a device: one per direction for a node, one channel per port; for an aggregate, its
// sub-devices' streams in order (a stack plays one set on all of them), then one stereo stream per tap.

namespace fw {
namespace {

using PipeWireProperties::DeviceClass;

/// A stream as a device lost with the daemon had it: its channels, nothing to link yet.
PipeWireStream awaited(std::uint32_t channels) { return {channels, std::vector<std::vector<std::uint32_t>>(channels)}; }

PipeWireStream streamOf(const std::vector<const PipeWireGraph::Port*>& ports, std::uint32_t declared) {
    PipeWireStream stream;
    stream.channels = ports.empty() ? declared : static_cast<std::uint32_t>(ports.size());
    stream.ports.resize(stream.channels);
    for (std::size_t k = 0; k < ports.size(); ++k) stream.ports[k].push_back(ports[k]->id);
    return stream;
}

}  // namespace

std::vector<const PipeWireGraph::Port*> PipeWireBackend::Impl::capturePorts(const PipeWireDevice& d) const {
    const PipeWireGraph::Node* node = nodeOf(d);
    if (!node) return {};
    // The driver's devices hand back what is played to them.
    if (isDriverNode(*node)) return graph->ports(node->id, /*inputs=*/false, /*monitors=*/true);
    switch (PipeWireProperties::deviceClass(node->properties)) {
        case DeviceClass::source:
        case DeviceClass::duplex: {
            // A virtual source hands out what is played into it on its monitor ports.
            auto ports = graph->ports(node->id, /*inputs=*/false);
            return ports.empty() ? graph->ports(node->id, /*inputs=*/false, /*monitors=*/true) : ports;
        }
        default: return {};
    }
}

std::vector<const PipeWireGraph::Port*> PipeWireBackend::Impl::playbackPorts(const PipeWireDevice& d) const {
    const PipeWireGraph::Node* node = nodeOf(d);
    if (!node) return {};
    switch (PipeWireProperties::deviceClass(node->properties)) {
        case DeviceClass::sink:
        case DeviceClass::duplex: return graph->ports(node->id, /*inputs=*/true);
        default: return {};
    }
}

std::vector<PipeWireStream> PipeWireBackend::Impl::inputStreams(const PipeWireDevice& d) {
    std::vector<PipeWireStream> streams;
    auto own = [&](const PipeWireDevice& device) {
        if (device.awaiting) {
            for (std::uint32_t channels : device.seen.input.channelsPerStream) streams.push_back(awaited(channels));
            return;
        }
        const DeviceClass kind = classOf(device);
        const PipeWireGraph::Node* node = nodeOf(device);
        if (kind != DeviceClass::source && kind != DeviceClass::duplex && !(node && isDriverNode(*node))) return;
        PipeWireStream stream = streamOf(capturePorts(device), PipeWireProperties::declaredChannels(node->properties));
        if (stream.channels > 0) streams.push_back(std::move(stream));
    };
    if (!d.isAggregate()) {
        own(d);
        return streams;
    }
    for (const std::string& uid : d.aggregate.subDeviceUIDs)
        if (const PipeWireDevice* sub = deviceByUID(uid); sub && !sub->isAggregate()) own(*sub);
    for (const std::string& uid : d.aggregate.tapUIDs)
        if (const PipeWireTap* tap = tapByUID(uid)) streams.push_back(tapStream(*tap));
    return streams;
}

std::vector<PipeWireStream> PipeWireBackend::Impl::outputStreams(const PipeWireDevice& d) {
    std::vector<PipeWireStream> streams;
    auto own = [&](const PipeWireDevice& device) -> PipeWireStream {
        if (device.awaiting)
            return device.seen.output.channelsPerStream.empty() ? PipeWireStream{}
                                                                : awaited(device.seen.output.channelsPerStream.front());
        const DeviceClass kind = classOf(device);
        if (kind != DeviceClass::sink && kind != DeviceClass::duplex) return {};
        const PipeWireGraph::Node* node = nodeOf(device);
        return streamOf(playbackPorts(device), PipeWireProperties::declaredChannels(node->properties));
    };
    if (!d.isAggregate()) {
        if (PipeWireStream stream = own(d); stream.channels > 0) streams.push_back(std::move(stream));
        return streams;
    }
    for (const std::string& uid : d.aggregate.subDeviceUIDs) {
        const PipeWireDevice* sub = deviceByUID(uid);
        if (!sub || sub->isAggregate()) continue;
        PipeWireStream stream = own(*sub);
        if (stream.channels == 0) continue;
        if (!d.aggregate.stacked || streams.empty()) {
            streams.push_back(std::move(stream));
            continue;
        }
        // A stack plays its one set of channels on every sub-device, as far as each has them.
        PipeWireStream& first = streams.front();
        for (std::size_t k = 0; k < first.ports.size() && k < stream.ports.size(); ++k)
            first.ports[k].insert(first.ports[k].end(), stream.ports[k].begin(), stream.ports[k].end());
    }
    return streams;
}

StreamConfiguration PipeWireBackend::Impl::streamConfiguration(const PipeWireDevice& d, std::uint32_t scope) {
    if (d.awaiting) return scope == HALScope::input ? d.seen.input : d.seen.output;
    // A device whose ports are made anew (the session manager setting it up once more) keeps the streams
    // it was shown with until they are whole again: read half-way, it would count as a changed device, and
    // the patches on it would be rebuilt once more after their sound came back.
    if (const PipeWireGraph::Node* node = nodeOf(d); node && !isWhole(*node)) {
        const StreamConfiguration& seen = scope == HALScope::input ? d.seen.input : d.seen.output;
        if (!seen.channelsPerStream.empty()) return seen;
    }
    StreamConfiguration config;
    for (const PipeWireStream& stream : scope == HALScope::input ? inputStreams(d) : outputStreams(d))
        config.channelsPerStream.push_back(stream.channels);
    return config;
}

}  // namespace fw
