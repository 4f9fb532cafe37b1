// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CoreAudio/PipeWire/PipeWireProperties.hpp"

struct pw_context;
struct pw_core;
struct pw_proxy;
struct spa_source;

namespace fw {

/// One connection to the PipeWire daemon and what it shows: nodes, their ports, devices, clients and the
/// metadata the back end reads, mirrored from the registry on one pw_thread_loop. Device and program
/// nodes are bound, so that their state and volumes are followed; their proxies are let go of when the
/// server removes them. When the daemon goes away, everything it showed is reported removed and the
/// graph tries to connect again five times a second until it answers; then everything is reported anew,
/// and the connection once the daemon has answered a first round trip (everything it had is shown by then).
///
/// Thread: the mirror and every operation belong to the loop; call them with lock() held (the lock is
/// recursive). The observer is called on the loop thread with the lock held. Every wrapper of a
/// PipeWire call here and in the back end checks this first (checkThread).
class PipeWireGraph {
public:
    using Properties = PipeWireProperties::Properties;

    struct Port {
        std::uint32_t id = 0;
        std::uint32_t node = 0;
        bool isInput = false;
        bool isMonitor = false;
        std::uint32_t index = 0;
        std::string name;
        /// The channel it carries (FL, FR, MONO, AUX0, …); empty when the port does not say.
        std::string channel;
    };

    struct Node {
        std::uint32_t id = 0;
        std::uint32_t serial = 0;
        Properties properties;
        /// Followed nodes only (devices and program streams): whether it runs, its volumes (linear, one
        /// per channel, empty while unknown) and its mute.
        bool followed = false;
        bool running = false;
        std::vector<float> channelVolumes;
        std::optional<bool> mute;
    };

    struct Object {
        std::uint32_t id = 0;
        Properties properties;
    };

    struct Link {
        std::uint32_t id = 0;
        std::uint32_t outputNode = 0;
        std::uint32_t inputNode = 0;
    };

    enum class Change {
        connection,      // connected or lost (isConnected())
        nodeAdded,
        nodeRemoved,
        nodeProperties,  // info props of a followed node
        nodeState,
        nodeVolume,      // volumes or mute
        ports,           // ports of node `id` came or went
        deviceProperties,
        clients,
        links,
        metadata,        // `key` of metadata `name` (subject `id`)
    };
    struct Event {
        Change change;
        std::uint32_t id = 0;
        std::string name;
        std::string key;
    };
    using Observer = std::function<void(const Event&)>;

    /// Connects to the daemon of this session (PIPEWIRE_REMOTE, XDG_RUNTIME_DIR); none when none answers
    /// within `timeout`. When it returns, the mirror holds what the daemon showed then.
    /// Thread: any but the loop.
    static std::unique_ptr<PipeWireGraph> connect(std::string clientName, std::chrono::milliseconds timeout);
    ~PipeWireGraph();
    PipeWireGraph(const PipeWireGraph&) = delete;
    PipeWireGraph& operator=(const PipeWireGraph&) = delete;

    /// Holds the loop's lock while it lives.
    class Lock {
    public:
        explicit Lock(const PipeWireGraph& graph);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        const PipeWireGraph& graph_;
    };
    [[nodiscard]] Lock lock() const;

    /// Whether the calling thread may use the graph and the connections made on its context: it is the
    /// loop's own thread, or it holds the loop's lock. Thread: any.
    bool holdsLoop() const noexcept;
    /// Asked first by every wrapper of a PipeWire call: one made from another thread without the lock
    /// interleaves its messages with those the loop is reading or writing. A call that breaks the rule is
    /// logged once per place `where`; with FERROWAVE_PIPEWIRE_THREAD_CHECK=abort (as the tests run) it
    /// ends the program at once. Thread: any (that is what it checks).
    void checkThread(const char* where) const noexcept;

    /// Receives every change from now on. Set once, before changes matter to the receiver.
    void setObserver(Observer observer);

    bool isConnected() const;
    pw_core* core() const;
    pw_context* context() const;

    /// A timer (an event) of the loop: `callback(data, count)` runs on the loop thread with the lock held.
    using SourceCallback = void (*)(void* data, std::uint64_t count);
    spa_source* addTimer(SourceCallback callback, void* data);
    spa_source* addEvent(SourceCallback callback, void* data);
    /// Fires the timer once after `delay`, then every `interval` if given; a zero delay disarms it.
    void armTimer(spa_source* timer, std::chrono::nanoseconds delay, std::chrono::nanoseconds interval = {});
    void signalEvent(spa_source* event);
    void destroySource(spa_source* source);
    /// Lets go of a proxy of ours; the object it made goes with it unless it lingers.
    void destroyProxy(pw_proxy* proxy);

    const std::map<std::uint32_t, Node>& nodes() const;
    const Node* node(std::uint32_t id) const;
    const Node* nodeNamed(std::string_view name) const;
    /// The node's ports of one direction, by their index.
    std::vector<const Port*> ports(std::uint32_t node, bool inputs, bool monitors = false) const;
    const Port* portNamed(std::uint32_t node, std::string_view name) const;
    const Port* port(std::uint32_t id) const;
    const Object* device(std::uint32_t id) const;
    const std::map<std::uint32_t, Object>& clients() const;
    const std::map<std::uint32_t, Link>& links() const;
    /// A metadata value; none when the metadata or the key is unknown.
    std::optional<std::string> metadata(std::string_view name, std::uint32_t subject, std::string_view key) const;
    /// Every subject that carries `key` in metadata `name`, with its value.
    std::vector<std::pair<std::uint32_t, std::string>> metadataEntries(std::string_view name,
                                                                       std::string_view key) const;

    /// Writes a metadata key (a null value removes it); false when the metadata is unknown.
    bool setMetadata(std::string_view name, std::uint32_t subject, std::string_view key, std::string_view type,
                     const char* value);
    /// Sets a followed node's channel volumes (linear) or mute through its Props; false when the node
    /// is not followed. The mirror takes the new value at once.
    bool setVolumes(std::uint32_t node, const std::vector<float>& linear);
    bool setMute(std::uint32_t node, bool mute);

    /// Creates an object of ours from a server factory; the proxy is ours to destroy, which removes the
    /// object unless it lingers.
    pw_proxy* createObject(std::string_view factory, std::string_view type, std::uint32_t version,
                           const Properties& properties);
    /// A link from an output port to an input port, removed with its proxy; a passive one does not keep
    /// its nodes running on its own; a feedback one hands its data over in the next cycle.
    pw_proxy* createLink(const Port& output, const Port& input, bool passive = false, bool feedback = false);
    /// Asks the server to remove a global object.
    void destroyGlobal(std::uint32_t id);

    /// Returns once the daemon has handled everything sent so far, or after `timeout`; false then.
    /// Thread: any but the loop, with the lock held.
    bool sync(std::chrono::milliseconds timeout);

    /// Returns once the data thread has finished whatever cycle it was in. Thread: not the data thread.
    void waitForDataThread() const;
    /// `handler` runs on the loop thread, with the lock held, after wake() was called. Set once.
    void setWakeHandler(std::function<void()> handler);
    /// Thread: any, real time (signals an event; allocates nothing).
    void wake() noexcept;

    struct Impl;

private:
    explicit PipeWireGraph(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace fw
