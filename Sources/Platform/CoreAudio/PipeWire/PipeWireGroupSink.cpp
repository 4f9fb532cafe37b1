// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "CoreAudio/PipeWire/PipeWireGroupSink.hpp"

#include <pipewire/pipewire.h>

namespace fw {

PipeWireGroupSink::PipeWireGroupSink(PipeWireGraph& graph, std::string uid, const std::string& name,
                                     const std::vector<std::string>& positions)
    : graph_(graph), uid_(std::move(uid)), links_(graph, /*passive=*/true) {
    std::string position = "[";
    for (const std::string& channel : positions) position += " " + channel;
    position += " ]";
    proxy_ = graph_.createObject("adapter", PW_TYPE_INTERFACE_Node, PW_VERSION_NODE,
                                 {{"factory.name", "support.null-audio-sink"},
                                  {PW_KEY_NODE_NAME, uid_},
                                  {PW_KEY_NODE_DESCRIPTION, name},
                                  {PW_KEY_MEDIA_CLASS, "Audio/Sink"},
                                  {"audio.channels", std::to_string(positions.size())},
                                  {"audio.position", position},
                                  // The default output only when chosen.
                                  {PW_KEY_PRIORITY_SESSION, "1"},
                                  // Removed with the group: never suspended, as the session manager of
                                  // Debian 12 crashes on suspending a node that has gone.
                                  {"session.suspend-timeout-seconds", "0"},
                                  {PW_KEY_OBJECT_LINGER, "false"}});
}

PipeWireGroupSink::~PipeWireGroupSink() {
    links_.clear();
    if (proxy_) graph_.destroyProxy(proxy_);
}

void PipeWireGroupSink::fanOut(const std::vector<std::vector<std::uint32_t>>& members) {
    const PipeWireGraph::Node* node = this->node();
    std::vector<PipeWireLinks::Ends> wanted;
    seen_ = seen_ || node;
    if (node) {
        // The monitor carries what the session plays into the sink, in the same cycle.
        const auto monitors = graph_.ports(node->id, /*inputs=*/false, /*monitors=*/true);
        for (std::size_t k = 0; k < monitors.size() && k < members.size(); ++k)
            for (std::uint32_t port : members[k]) wanted.emplace_back(monitors[k], graph_.port(port));
    }
    links_.set(wanted);
}

const PipeWireGraph::Node* PipeWireGroupSink::node() const { return graph_.nodeNamed(uid_); }

bool PipeWireGroupSink::vanished() const { return seen_ && !node(); }

}  // namespace fw
