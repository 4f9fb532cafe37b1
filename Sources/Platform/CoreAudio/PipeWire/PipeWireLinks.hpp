// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "CoreAudio/PipeWire/PipeWireGraph.hpp"

namespace fw {

/// Links of ours between ports, kept to the set wanted: missing ones are made, unwanted ones removed. A
/// link the server removed (a port went) is made again once wanted ports are there; one it refused is not
/// tried again until it stops being wanted. Every link goes with this object, and with our connection.
///
/// Thread: the loop, or with the graph's lock held.
class PipeWireLinks {
public:
    /// (output port, input port)
    using Ends = std::pair<const PipeWireGraph::Port*, const PipeWireGraph::Port*>;

    /// `passive` links do not keep their nodes running on their own: only what else plays into them does.
    explicit PipeWireLinks(PipeWireGraph& graph, bool passive = false);
    ~PipeWireLinks();
    PipeWireLinks(const PipeWireLinks&) = delete;
    PipeWireLinks& operator=(const PipeWireLinks&) = delete;

    /// Links out of a node in `feedbackFrom` are to be feedback links: their data arrives a cycle later,
    /// so that a node may read what it plays without a loop in the schedule. They are made last, as the
    /// server marks the link that closes a circle as it is made; one whose part changes is made anew.
    void set(const std::vector<Ends>& wanted, const std::set<std::uint32_t>& feedbackFrom = {});
    void clear();
    /// Lets go of every link that does not come out of `node`.
    void keepOnlyFrom(std::uint32_t node);
    bool empty() const { return links_.empty(); }

    /// Takes note that the server removed the link `globalID`; whether it was one of these.
    bool lose(std::uint32_t globalID);
    /// Whether the server removed a link since the last set().
    bool lostAny() const;
    /// The links set() made again after the server removed them while they were still wanted, by
    /// (output port id, input port id), since the last call.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> takeRemade();

    struct LinkProxy;

private:
    PipeWireGraph& graph_;
    bool passive_;
    /// By (output port id, input port id).
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::unique_ptr<LinkProxy>> links_;
    std::set<std::pair<std::uint32_t, std::uint32_t>> refused_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> remade_;
};

}  // namespace fw
