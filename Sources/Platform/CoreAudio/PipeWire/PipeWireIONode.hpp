// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "CoreAudio/HAL.hpp"
#include "CoreAudio/PipeWire/PipeWireGraph.hpp"
#include "CoreAudio/PipeWire/PipeWireLinks.hpp"

struct pw_core;
struct pw_filter;
struct spa_io_position;

namespace fw {

/// An I/O procedure of a device on the PipeWire back end.
struct PipeWireIOProc {
    AudioDeviceIOProcID id = 0;
    HAL::AudioDeviceIOBlock block;
    /// Read by the data thread each cycle; a procedure may clear it from inside its own block.
    std::atomic<bool> started{false};
    /// Set by the data thread while it calls the block: a stop waits for that call only, never for the
    /// data thread to come round.
    std::atomic<bool> calling{false};

    /// Clears `started`; when it returns, no cycle is calling the block and none will. Thread: not the
    /// data thread.
    void stop() noexcept;
    /// Which input (output) streams the procedure receives (plays; empty: all). Main side; the plan
    /// holds a copy of the input's.
    std::vector<bool> inputStreamOn;
    std::vector<bool> outputStreamOn;
    /// Which output channels it plays, over all output streams (empty or short: the rest are on). Main side.
    std::vector<bool> outputChannelOn;
};

/// The node of ours through which the I/O procedures of one or more devices run — a device on its own,
/// or every device of one clock group, so that what one captures another plays in the same cycle: a
/// pw_filter on a connection to the daemon of its own, with one mono DSP port per channel of its members'
/// streams, in member order, linked to the ports of the nodes they read and play. Its process callback, on PipeWire's data thread, gathers the
/// input ports into one interleaved buffer per stream and, member by member, calls every started
/// procedure with its member's input and a zeroed output, and plays the sum. What it calls is a plan
/// built on the loop thread and swapped in; a retired plan is freed once no cycle can use it.
///
/// The short cycles it asks for (node.latency) cost a wake-up each: after a second in which it read and
/// played nothing but silence it asks for the graph's usual cycle instead (`quietLatency`), and for its
/// own again from the first cycle that carries sound.
///
/// Thread: the loop thread or with the graph's lock held, except where noted.
class PipeWireIONode {
public:
    /// Channels per stream, in stream order.
    struct Layout {
        std::vector<std::uint32_t> inputStreams;
        std::vector<std::uint32_t> outputStreams;

        std::uint32_t inputChannels() const;
        std::uint32_t outputChannels() const;
        friend bool operator==(const Layout&, const Layout&) = default;
    };

    /// A device the node serves, with its streams, and which of their channels have ports (by channel over
    /// the member's streams in order; none given: all). A channel without a port reads as silence and what
    /// is played to it goes nowhere: a port costs the daemon a few hundred kilobytes, linked or not, and the
    /// node a buffer to hand on each cycle, so only the channels in use get them.
    struct Member {
        AudioObjectID device = kAudioObjectUnknown;
        Layout layout;
        std::vector<bool> inputPorts;
        std::vector<bool> outputPorts;
        friend bool operator==(const Member&, const Member&) = default;
    };

    /// The largest cycle the node serves; a longer one plays silence.
    static constexpr std::uint32_t maxFrames = 8192;

    /// Creates and connects the filter; `properties` name it and set its latency and group.
    /// `quietLatency` is the node.latency it asks for while quiet; empty: its own throughout.
    PipeWireIONode(PipeWireGraph& graph, PipeWireGraph::Properties properties, std::vector<Member> members,
                   std::string quietLatency = {});
    /// When it returns, no cycle runs any more and every link of the node is gone.
    ~PipeWireIONode();
    PipeWireIONode(const PipeWireIONode&) = delete;
    PipeWireIONode& operator=(const PipeWireIONode&) = delete;

    const std::vector<Member>& members() const { return members_; }
    /// The member's layout; none when the node does not serve the device.
    const Layout* layoutOf(AudioObjectID device) const;
    /// Whether the member's input (output) channel, counted over its streams, has a port.
    bool hasPort(AudioObjectID device, std::size_t channel, bool input) const;
    /// The node's first input and output channel of the member's streams.
    std::pair<std::uint32_t, std::uint32_t> firstChannels(AudioObjectID device) const;
    const std::string& nodeName() const { return nodeName_; }
    /// The node's id in the graph once the server has announced it, else 0.
    std::uint32_t nodeID() const;

    /// Makes every cycle from now on call `procs` (those started) with their stream usage for the
    /// member `device`. A procedure left out is stopped first; the plan it was in is freed once no cycle
    /// reads it, without waiting.
    void setProcs(AudioObjectID device, const std::vector<std::shared_ptr<PipeWireIOProc>>& procs);
    /// Plays nothing and reads nothing from now on, without waiting; its links to what it played stay
    /// until the node goes with the object. Whether any are left.
    bool quiesce();

    /// Links from our ports: (peer output port, our input channel) and (our output channel, peer input
    /// port), by port id. Makes the links that are wanted and missing and removes the ones not wanted.
    /// Links out of a node in `feedbackFrom` deliver a cycle later, so that the node may read what it
    /// plays itself.
    void setLinks(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& inputs,
                  const std::vector<std::pair<std::uint32_t, std::uint32_t>>& outputs,
                  const std::set<std::uint32_t>& feedbackFrom = {});

    /// The node's links, as set by setLinks(); the server's removals are noted by lose().
    PipeWireLinks& links() { return *links_; }

    void updateProperties(const PipeWireGraph::Properties& properties);
    /// Asks for the latency that suits what the data thread last found: quiet or sounding.
    void followQuietness();
    /// Whether the node asks for its quiet latency now.
    bool asksQuietLatency() const { return relaxed_; }
    /// Whether the node learnt its id since the last call: the graph's wake handler then links it, as
    /// its ports may have been shown before it knew which node it is.
    bool takeJustBound() { return std::exchange(justBound_, false); }

    /// How many cycles the process callback has begun, and whether one is under way now. Thread: any.
    std::uint64_t cyclesBegun() const noexcept { return (cycles_.load(std::memory_order_acquire) + 1) / 2; }
    bool isInCycle() const noexcept { return cycles_.load(std::memory_order_acquire) % 2 == 1; }
    /// Test hook: every node made before the call skips its cycles from now on, as a node the server
    /// schedules without running it does; nodes made afterwards run. Thread: any.
    static void stallNodesMadeSoFar() noexcept;

    /// The device whose cycle is calling I/O blocks on this thread, if any. Thread: any, real time.
    static AudioObjectID deviceInCycle() noexcept;
    /// Stops `procID` after the cycle in progress, when it is a procedure of the cycle running on this
    /// thread. Thread: the data thread, from inside an I/O block (real time).
    static bool stopWithinCycle(AudioDeviceIOProcID procID) noexcept;

    struct Plan;

private:
    static void onProcess(void* data, ::spa_io_position* position);
    void process(::spa_io_position* position) noexcept;
    void processCycle(::spa_io_position* position) noexcept;
    std::unique_ptr<Plan> makePlan() const;
    void publish(std::unique_ptr<Plan> plan);

    PipeWireGraph& graph_;
    std::string nodeName_;
    std::vector<Member> members_;
    /// Every member's streams in member order.
    Layout layout_;
    /// Each member's procedures, in member order (main side).
    std::vector<std::vector<std::shared_ptr<PipeWireIOProc>>> procs_;
    /// The node's own connection to the daemon, which its filter runs on.
    pw_core* core_ = nullptr;
    pw_filter* filter_ = nullptr;
    struct Listener;
    std::unique_ptr<Listener> listener_;
    /// Per channel of every member's streams, in member order; null for a channel without a port.
    std::vector<void*> inputPorts_;
    std::vector<void*> outputPorts_;
    std::atomic<Plan*> plan_{nullptr};
    std::uint64_t samplePosition_ = 0;  // data thread
    std::unique_ptr<Plan> ownedPlan_;
    /// Counts cycles begun and ended: odd while one runs. A plan retired while one ran is freed once the
    /// count has moved on.
    std::atomic<std::uint64_t> cycles_{0};
    struct Retired {
        std::unique_ptr<Plan> plan;
        std::uint64_t cycles = 0;
    };
    std::vector<Retired> retired_;

    std::unique_ptr<PipeWireLinks> links_;
    /// The test hook's count when the node was made.
    std::uint64_t generation_ = 0;

    // Quietness: counted on the data thread, followed on the loop thread.
    std::string activeLatency_;
    std::string quietLatency_;
    std::uint64_t silentFrames_ = 0;  // data thread
    std::atomic<bool> quiet_{false};
    bool relaxed_ = false;
    bool justBound_ = false;
};

}  // namespace fw
