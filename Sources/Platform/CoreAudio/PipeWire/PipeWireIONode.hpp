// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CoreAudio/HAL.hpp"
#include "CoreAudio/PipeWire/PipeWireGraph.hpp"
#include "CoreAudio/PipeWire/PipeWireLinks.hpp"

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
    /// Which input streams the procedure receives (empty: all). Main side; the plan holds a copy.
    std::vector<bool> inputStreamOn;
};

/// The node of ours through which one device's I/O procedures run: a pw_filter with one mono DSP port per
/// channel of the device's streams, linked to the ports of the nodes it reads and plays. Its process
/// callback, on PipeWire's data thread, gathers the input ports into one interleaved buffer per stream,
/// calls every started procedure with its input and a zeroed output, and plays the sum. What it calls is
/// a plan built on the loop thread and swapped in; a retired plan is freed once no cycle can use it.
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

    /// The largest cycle the node serves; a longer one plays silence.
    static constexpr std::uint32_t maxFrames = 8192;

    /// Creates and connects the filter; `properties` name it and set its latency and group.
    PipeWireIONode(PipeWireGraph& graph, AudioObjectID device, PipeWireGraph::Properties properties, Layout layout);
    /// When it returns, no cycle runs any more and every link of the node is gone.
    ~PipeWireIONode();
    PipeWireIONode(const PipeWireIONode&) = delete;
    PipeWireIONode& operator=(const PipeWireIONode&) = delete;

    const Layout& layout() const { return layout_; }
    const std::string& nodeName() const { return nodeName_; }
    /// The node's id in the graph once the server has announced it, else 0.
    std::uint32_t nodeID() const;

    /// Makes every cycle from now on call `procs` (those started) with their stream usage. A procedure
    /// left out is stopped first; the plan it was in is freed once no cycle reads it, without waiting.
    void setProcs(const std::vector<std::shared_ptr<PipeWireIOProc>>& procs);
    /// Plays nothing and links nothing from now on, without waiting; the node itself goes with the object.
    void quiesce();

    /// Links from our ports: (peer output port, our input channel) and (our output channel, peer input
    /// port), by port id. Makes the links that are wanted and missing and removes the ones not wanted.
    /// The node does not play to a node it reads (a virtual device handing back what it is played): the
    /// loop would stall the graph.
    void setLinks(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& inputs,
                  const std::vector<std::pair<std::uint32_t, std::uint32_t>>& outputs);

    void updateProperties(const PipeWireGraph::Properties& properties);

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
    void publish(std::unique_ptr<Plan> plan);

    PipeWireGraph& graph_;
    AudioObjectID device_;
    std::string nodeName_;
    Layout layout_;
    pw_filter* filter_ = nullptr;
    struct Listener;
    std::unique_ptr<Listener> listener_;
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
};

}  // namespace fw
