// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "CoreAudio/PipeWire/PipeWireGraph.hpp"
#include "CoreAudio/PipeWire/PipeWireLinks.hpp"

struct pw_proxy;

namespace fw {

/// How the session plays into a public stack (an output group): a null sink in the daemon under the
/// stack's uid, which every program sees as one output and which can be the default one, its monitor
/// linked to every member's playback ports. The daemon copies the sound along those links, so no code of
/// ours runs in the cycle; the sink and its links go with this object and with our connection.
///
/// Thread: the loop, or with the graph's lock held.
class PipeWireGroupSink {
public:
    /// `positions` name the sink's channels (FL, FR, …), one per channel.
    PipeWireGroupSink(PipeWireGraph& graph, std::string uid, const std::string& name,
                      const std::vector<std::string>& positions);
    ~PipeWireGroupSink();
    PipeWireGroupSink(const PipeWireGroupSink&) = delete;
    PipeWireGroupSink& operator=(const PipeWireGroupSink&) = delete;

    /// Plays the sink's channel k on every port of `members[k]` (port ids), as far as the sink has
    /// channels; links to ports that went are made again when they are back.
    void fanOut(const std::vector<std::vector<std::uint32_t>>& members);
    /// The sink's node, once the daemon shows it.
    const PipeWireGraph::Node* node() const;
    /// Whether the daemon showed the sink and then removed it (someone else destroyed it).
    bool vanished() const;

private:
    PipeWireGraph& graph_;
    std::string uid_;
    pw_proxy* proxy_ = nullptr;
    bool seen_ = false;
    PipeWireLinks links_;
};

}  // namespace fw
