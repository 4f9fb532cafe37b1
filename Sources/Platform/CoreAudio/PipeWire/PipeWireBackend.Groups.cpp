// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "CoreAudio/PipeWire/PipeWireBackendImpl.hpp"

#include <algorithm>

// Output groups: a public stack is one output for the whole session, through a sink of its own.

namespace fw {
namespace {

/// The sink's channel names: those of the member whose channels it plays, where it names them all;
/// otherwise the usual ones for the count (stereo when no member is there yet).
std::vector<std::string> positionsOf(const PipeWireGraph& graph, const std::vector<PipeWireStream>& outputs) {
    const std::uint32_t channels = outputs.empty() ? 2 : std::max<std::uint32_t>(outputs.front().channels, 1);
    std::vector<std::string> named;
    for (std::uint32_t k = 0; !outputs.empty() && k < channels; ++k) {
        const auto& ports = outputs.front().ports[k];
        const PipeWireGraph::Port* port = ports.empty() ? nullptr : graph.port(ports.front());
        if (!port || port->channel.empty()) break;
        named.push_back(port->channel);
    }
    if (named.size() == channels) return named;
    if (channels == 1) return {"MONO"};
    std::vector<std::string> positions{"FL", "FR"};
    for (std::uint32_t k = 2; k < channels; ++k) positions.push_back("AUX" + std::to_string(k));
    return positions;
}

}  // namespace

void PipeWireBackend::Impl::reconcileGroupSink(PipeWireDevice& d) {
    if (!d.isAggregate() || !d.aggregate.isPublicStack()) return;
    // Made anew when the daemon is back, or when someone else removed it.
    if (!graph->isConnected() || (d.sink && d.sink->vanished())) d.sink.reset();
    if (!graph->isConnected()) return;
    const std::vector<PipeWireStream> outputs = outputStreams(d);
    if (!d.sink) d.sink = std::make_unique<PipeWireGroupSink>(*graph, d.uid, d.aggregate.name, positionsOf(*graph, outputs));
    d.sink->fanOut(outputs.empty() ? std::vector<std::vector<std::uint32_t>>{} : outputs.front().ports);
}

}  // namespace fw
