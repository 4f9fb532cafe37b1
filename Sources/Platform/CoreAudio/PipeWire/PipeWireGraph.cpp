// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "CoreAudio/PipeWire/PipeWireGraph.hpp"

#include <pipewire/extensions/metadata.h>
#include <pipewire/pipewire.h>
#include <spa/param/props.h>
#include <spa/pod/builder.h>
#include <spa/pod/iter.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "Foundation/LogBackend.hpp"

namespace fw {
namespace {

using PipeWireProperties::Properties;

// Bounds the stack array that onNodeParam copies volumes into and the list setVolumes accepts: of
// a node reporting 70 volumes the first 64 are mirrored, and a request for 70 is refused.
constexpr std::uint32_t kMaxChannels = 64;
constexpr std::chrono::milliseconds kRetryInterval{200};

// connect calls this before its first PipeWire call. With call_once, threads that connect at the
// same moment wait until the one initialisation has finished.
void initialisePipeWire() {
    static std::once_flag once;
    std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

// Decides which nodes get a NodeBinding: "Audio/Sink" and "Stream/Output/Audio" do,
// "Stream/Input/Audio" or a node without media.class does not. A node left out still stands in
// `nodes` with its registry properties, but its volume, mute and running state are not followed,
// and setVolumes and setMute refuse it.
bool isFollowedClass(const Properties& properties) {
    const auto mediaClass = PipeWireProperties::find(properties, "media.class");
    return mediaClass && (mediaClass->starts_with("Audio/") || *mediaClass == "Stream/Output/Audio");
}

// The caller owns the result and must free it, as createObject does. pw_properties_set copies both
// strings, so the map may go before the result does.
pw_properties* toPipeWire(const Properties& properties) {
    pw_properties* result = pw_properties_new(nullptr, nullptr);
    for (const auto& [key, value] : properties) pw_properties_set(result, key.c_str(), value.c_str());
    return result;
}

// Reports a broken threading rule without stopping the call that broke it, unless the environment
// variable is "abort"; the variable is read once, at the first report. Otherwise each distinct
// `where` is logged one time, so a call repeated in a loop does not flood the log.
void reportWrongThread(const char* where) noexcept {
    static const bool fatal = [] {
        const char* check = std::getenv("FERROWAVE_PIPEWIRE_THREAD_CHECK");
        return check && std::string_view(check) == "abort";
    }();
    if (fatal) {
        std::fprintf(stderr, "PipeWire called from a thread that neither runs its loop nor holds its lock: %s\n", where);
        std::abort();
    }
    static std::mutex mutex;
    // The set keeps views, not copies, so `where` must stay valid for the rest of the run. The
    // callers here pass string literals, which do.
    static std::set<std::string_view> told;
    {
        std::lock_guard lock(mutex);
        if (!told.insert(where).second) return;
    }
    LogBackend::write("design.kelvane.Ferrowave", "hw", LogBackend::Type::error,
                      std::string("PipeWire-Aufruf ohne die Sperre seiner Schleife: ") + where);
}

// Splits a span into whole seconds and the nanoseconds left over: 1500 ms becomes {1, 500000000},
// and 200 ms becomes {0, 200000000}. A span of zero gives {0, 0}, which disarms a loop timer
// instead of firing it at once.
timespec toTimespec(std::chrono::nanoseconds span) {
    return {static_cast<time_t>(span.count() / 1'000'000'000), static_cast<long>(span.count() % 1'000'000'000)};
}

}  // namespace

// The mirror of the daemon's objects and the loop that keeps it current. The callbacks run on the
// loop thread, which holds the loop's lock while it dispatches; other threads need a Lock to touch
// these fields, apart from the atomic lockOwner.
struct PipeWireGraph::Impl {
    // What PipeWire holds for a followed node. It links the two hooks into its listener lists and
    // hands the binding's address back as `data`, so a binding must not move or be freed before
    // its hooks are removed; hence the map holds it by unique_ptr.
    struct NodeBinding {
        Impl* impl = nullptr;
        std::uint32_t id = 0;
        pw_proxy* proxy = nullptr;
        spa_hook proxyListener{};
        spa_hook objectListener{};
    };

    struct MetadataBinding {
        Impl* impl = nullptr;
        std::uint32_t id = 0;
        std::string name;
        pw_proxy* proxy = nullptr;
        spa_hook proxyListener{};
        spa_hook objectListener{};
        // Values by subject and key, as the daemon last stated them; subject 0 with key
        // "default.audio.sink" is one entry. Subjects are the ids of the objects the values are
        // about, not the id of the metadata object.
        std::map<std::pair<std::uint32_t, std::string>, std::string, std::less<>> values;
    };

    pw_thread_loop* threadLoop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_registry* registry = nullptr;
    spa_hook coreListener{};
    spa_hook registryListener{};
    spa_source* retryTimer = nullptr;
    spa_source* wakeEvent = nullptr;
    /// The thread that holds the loop's lock through Lock, and how often it took it (its own to write).
    std::atomic<std::thread::id> lockOwner{};
    int lockDepth = 0;
    // Set by onCoreError while `core` still exists, and cleared by the next connectCore. In
    // between, isConnected() is already false although the mirror is filled until onRetry empties
    // it.
    bool lost = false;
    /// The sync after connecting again: its answer announces the connection, the daemon's objects shown.
    int readySeq = -1;
    // Number of the sync roundTrip waits for. onCoreDone compares against it, so the late answer
    // to a round trip that timed out does not end the next one.
    int syncSeq = -1;
    bool synced = false;

    Observer observer;
    std::function<void()> wakeHandler;

    std::map<std::uint32_t, Node> nodes;
    std::map<std::uint32_t, Port> ports;
    std::map<std::uint32_t, Object> devices;
    std::map<std::uint32_t, Object> clients;
    std::map<std::uint32_t, Link> links;
    std::map<std::uint32_t, std::unique_ptr<NodeBinding>> nodeBindings;
    std::map<std::uint32_t, std::unique_ptr<MetadataBinding>> metadata;

    // Without an observer the event is dropped. connect finishes before the caller can set one, so
    // the objects found while connecting are not announced: whoever sets the observer must also
    // read what the graph already holds.
    void emit(Change change, std::uint32_t id = 0, std::string name = {}, std::string key = {}) {
        if (observer) observer(Event{change, id, std::move(name), std::move(key)});
    }

    bool connectCore();
    void disconnectCore();
    bool roundTrip(std::chrono::milliseconds timeout);

    void addGlobal(std::uint32_t id, const char* type, std::uint32_t version, const spa_dict* props);
    void removeGlobal(std::uint32_t id);
    void bindNode(Node& node);
    void bindMetadata(std::uint32_t id, std::string name);
    void dropNodeBinding(std::uint32_t id);
    void dropMetadata(std::uint32_t id);

    static void onCoreDone(void* data, std::uint32_t id, int seq);
    static void onCoreError(void* data, std::uint32_t id, int seq, int res, const char* message);
    static void onGlobal(void* data, std::uint32_t id, std::uint32_t permissions, const char* type,
                         std::uint32_t version, const spa_dict* props);
    static void onGlobalRemove(void* data, std::uint32_t id);
    static void onNodeInfo(void* data, const pw_node_info* info);
    static void onNodeParam(void* data, int seq, std::uint32_t id, std::uint32_t index, std::uint32_t next,
                            const spa_pod* param);
    static void onNodeProxyRemoved(void* data);
    static int onMetadataProperty(void* data, std::uint32_t subject, const char* key, const char* type,
                                  const char* value);
    static void onMetadataProxyRemoved(void* data);
    static void onRetry(void* data, std::uint64_t expirations);
    static void onWake(void* data, std::uint64_t count);
};

namespace {

// The table must outlive the listeners, as PipeWire keeps a pointer to it. Value-initialisation
// leaves the callbacks not set here null, which PipeWire skips; `version` tells it which fields
// the table has.
const pw_core_events kCoreEvents = [] {
    pw_core_events events{};
    events.version = PW_VERSION_CORE_EVENTS;
    events.done = PipeWireGraph::Impl::onCoreDone;
    events.error = PipeWireGraph::Impl::onCoreError;
    return events;
}();

const pw_registry_events kRegistryEvents = [] {
    pw_registry_events events{};
    events.version = PW_VERSION_REGISTRY_EVENTS;
    events.global = PipeWireGraph::Impl::onGlobal;
    events.global_remove = PipeWireGraph::Impl::onGlobalRemove;
    return events;
}();

const pw_node_events kNodeEvents = [] {
    pw_node_events events{};
    events.version = PW_VERSION_NODE_EVENTS;
    events.info = PipeWireGraph::Impl::onNodeInfo;
    events.param = PipeWireGraph::Impl::onNodeParam;
    return events;
}();

// `removed` arrives when the daemon takes away the object behind the proxy. The proxy itself still
// exists then and is ours to destroy, which dropNodeBinding does.
const pw_proxy_events kNodeProxyEvents = [] {
    pw_proxy_events events{};
    events.version = PW_VERSION_PROXY_EVENTS;
    events.removed = PipeWireGraph::Impl::onNodeProxyRemoved;
    return events;
}();

const pw_metadata_events kMetadataEvents = [] {
    pw_metadata_events events{};
    events.version = PW_VERSION_METADATA_EVENTS;
    events.property = PipeWireGraph::Impl::onMetadataProperty;
    return events;
}();

const pw_proxy_events kMetadataProxyEvents = [] {
    pw_proxy_events events{};
    events.version = PW_VERSION_PROXY_EVENTS;
    events.removed = PipeWireGraph::Impl::onMetadataProxyRemoved;
    return events;
}();

}  // namespace

// --- Connection --------------------------------------------------------------------------------------

bool PipeWireGraph::Impl::connectCore() {
    // Opens the socket only; the objects arrive later through the loop as global events. The
    // caller holds the lock or is the loop thread, so no event can be dispatched between getting
    // the registry and adding its listener.
    core = pw_context_connect(context, nullptr, 0);
    if (!core) return false;
    lost = false;
    pw_core_add_listener(core, &coreListener, &kCoreEvents, this);
    registry = pw_core_get_registry(core, PW_VERSION_REGISTRY, 0);
    pw_registry_add_listener(registry, &registryListener, &kRegistryEvents, this);
    return true;
}

// Empties the mirror through removeGlobal, so that the observer hears of each loss as if the
// daemon had removed the objects one by one, then releases the registry and the core. onRetry
// calls it, outside the core's own events.
void PipeWireGraph::Impl::disconnectCore() {
    if (!core) return;
    // Everything the daemon showed is gone; the observer lets go of its own objects on this core first.
    std::vector<std::uint32_t> ids;
    // The ids are copied first because removeGlobal erases from the map being walked. Nodes go
    // before the rest: each takes its ports along, so the second list holds only ports whose node
    // was not mirrored.
    for (const auto& [id, node] : nodes) ids.push_back(id);
    for (std::uint32_t id : ids) removeGlobal(id);
    ids.clear();
    for (const auto& [id, object] : ports) ids.push_back(id);
    for (const auto& [id, object] : devices) ids.push_back(id);
    for (const auto& [id, object] : clients) ids.push_back(id);
    for (const auto& [id, object] : links) ids.push_back(id);
    for (const auto& [id, object] : metadata) ids.push_back(id);
    for (std::uint32_t id : ids) removeGlobal(id);
    // `lost` is still set here, so an observer asking isConnected() gets false and createObject
    // refuses, while the core still exists and the observer can destroy its proxies on it.
    emit(Change::connection);
    spa_hook_remove(&registryListener);
    pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry));
    registry = nullptr;
    spa_hook_remove(&coreListener);
    pw_core_disconnect(core);
    core = nullptr;
}

// Asks the daemon for an answer and waits until onCoreDone sees it. Requests sent earlier have
// been handled by then, and their events dispatched. The loop thread does the dispatching, so the
// wait must happen on another thread that holds the lock. Gives false without a core, on a timeout
// and when the daemon is lost.
bool PipeWireGraph::Impl::roundTrip(std::chrono::milliseconds timeout) {
    if (!core) return false;
    synced = false;
    syncSeq = pw_core_sync(core, PW_ID_CORE, syncSeq);
    timespec deadline{};
    // An absolute deadline, worked out once: with a timeout of 2 s, wake-ups for other reasons
    // during the wait do not start the 2 s afresh.
    pw_thread_loop_get_time(threadLoop, &deadline, static_cast<std::int64_t>(timeout.count()) * SPA_NSEC_PER_MSEC);
    // The wait lets go of the lock: another thread may take it meanwhile.
    const std::thread::id owner = lockOwner.exchange({});
    const int depth = std::exchange(lockDepth, 0);
    // A signal alone proves nothing, since onCoreError signals as well and condition waits may
    // wake spuriously; so the state is checked again after each wake-up.
    while (!synced && core && !lost)
        if (pw_thread_loop_timed_wait_full(threadLoop, &deadline) != 0) break;
    // The wait has taken the lock back before it returns. Another thread that used it meanwhile
    // went from depth 0 to 1 and back to 0, so restoring the saved depth and owner overwrites
    // nothing that still counts.
    lockDepth = depth;
    lockOwner.store(owner);
    return synced;
}

// Serves two kinds of sync: the one onRetry sends after connecting again, whose answer announces
// the connection, and the one a roundTrip waits for. Loss and return raise the same
// Change::connection, so the observer must ask isConnected() which of them it was.
void PipeWireGraph::Impl::onCoreDone(void* data, std::uint32_t id, int seq) {
    auto* impl = static_cast<Impl*>(data);
    if (id != PW_ID_CORE) return;
    if (seq == impl->readySeq) {
        // Cleared before the event goes out, so that one new connection is announced once.
        impl->readySeq = -1;
        impl->emit(Change::connection);
    }
    if (seq != impl->syncSeq) return;
    impl->synced = true;
    pw_thread_loop_signal(impl->threadLoop, false);
}

// Only a broken pipe on the core itself counts as losing the daemon. Errors about single objects,
// such as a creation that was refused, carry another id and leave the connection as it is.
void PipeWireGraph::Impl::onCoreError(void* data, std::uint32_t id, int, int res, const char*) {
    auto* impl = static_cast<Impl*>(data);
    if (id != PW_ID_CORE || res != -EPIPE) return;
    // The daemon went away. Tearing down inside the core's own event is unsafe: the timer does it.
    impl->lost = true;
    // Wakes a roundTrip in progress, which then sees `lost` and returns false at once instead of
    // sitting out its timeout.
    pw_thread_loop_signal(impl->threadLoop, false);
    // One nanosecond, the shortest time that still fires: a zero time would disarm the timer, and
    // nothing would reconnect.
    timespec soon{0, 1};
    pw_loop_update_timer(pw_thread_loop_get_loop(impl->threadLoop), impl->retryTimer, &soon, nullptr, false);
}

// One step of reconnecting: tear down a lost core, then try a new one. The timer is armed without
// an interval, so each failed attempt has to arm it again, and a successful one ends the series.
void PipeWireGraph::Impl::onRetry(void* data, std::uint64_t) {
    auto* impl = static_cast<Impl*>(data);
    if (impl->lost) impl->disconnectCore();
    if (impl->core) return;
    if (impl->connectCore()) {
        // Connected once the daemon has answered: it has shown every object it has by then.
        impl->readySeq = pw_core_sync(impl->core, PW_ID_CORE, 0);
        return;
    }
    // A failed attempt costs a socket; a restarted daemon is found within this of its start.
    timespec again = toTimespec(kRetryInterval);
    pw_loop_update_timer(pw_thread_loop_get_loop(impl->threadLoop), impl->retryTimer, &again, nullptr, false);
}

// Several wake() calls made before the loop gets here arrive as one event, and the count is passed
// over. The handler therefore has to look at everything that may be pending, not at one request
// per call.
void PipeWireGraph::Impl::onWake(void* data, std::uint64_t) {
    auto* impl = static_cast<Impl*>(data);
    if (impl->wakeHandler) impl->wakeHandler();
}

// --- Registry ----------------------------------------------------------------------------------------

void PipeWireGraph::Impl::onGlobal(void* data, std::uint32_t id, std::uint32_t, const char* type,
                                   std::uint32_t version, const spa_dict* props) {
    static_cast<Impl*>(data)->addGlobal(id, type, version, props);
}

void PipeWireGraph::Impl::onGlobalRemove(void* data, std::uint32_t id) { static_cast<Impl*>(data)->removeGlobal(id); }

// Files a new object by its interface type; other types are ignored. insert_or_assign matters
// because the daemon hands out ids again after an object has gone, and the newest object must win.
void PipeWireGraph::Impl::addGlobal(std::uint32_t id, const char* type, std::uint32_t, const spa_dict* props) {
    if (!type) return;
    const std::string_view kind(type);
    Properties properties = PipeWireProperties::fromDict(props);
    if (kind == PW_TYPE_INTERFACE_Node) {
        Node node;
        node.id = id;
        // Ids are reused, serials are not, so the serial tells a node from a later one with the
        // same id. The cast keeps its low 32 bits, and a node that states no serial gets its id
        // instead.
        node.serial = static_cast<std::uint32_t>(PipeWireProperties::integer(properties, PW_KEY_OBJECT_SERIAL).value_or(id));
        node.properties = std::move(properties);
        // Bound through the stored element, since bindNode sets `followed` on it. When nodeAdded
        // goes out, binding has only been requested: volume, mute and state arrive in later
        // events.
        Node& stored = nodes.insert_or_assign(id, std::move(node)).first->second;
        if (isFollowedClass(stored.properties)) bindNode(stored);
        emit(Change::nodeAdded, id);
    } else if (kind == PW_TYPE_INTERFACE_Port) {
        Port port;
        port.id = id;
        port.node = static_cast<std::uint32_t>(PipeWireProperties::integer(properties, PW_KEY_NODE_ID).value_or(0));
        // A missing direction compares unequal to "in", so such a port counts as an output.
        port.isInput = PipeWireProperties::find(properties, PW_KEY_PORT_DIRECTION) == "in";
        port.isMonitor = PipeWireProperties::flag(properties, PW_KEY_PORT_MONITOR);
        port.index = static_cast<std::uint32_t>(PipeWireProperties::integer(properties, PW_KEY_PORT_ID).value_or(0));
        port.name = std::string(PipeWireProperties::find(properties, PW_KEY_PORT_NAME).value_or(""));
        port.channel = std::string(PipeWireProperties::find(properties, PW_KEY_AUDIO_CHANNEL).value_or(""));
        // Taken out before the port is moved into the map. The ports event names the node, not the
        // port, so that the observer can look at the node's whole port list again.
        const std::uint32_t node = port.node;
        ports.insert_or_assign(id, std::move(port));
        emit(Change::ports, node);
    } else if (kind == PW_TYPE_INTERFACE_Device) {
        devices.insert_or_assign(id, Object{id, std::move(properties)});
        emit(Change::deviceProperties, id);
    } else if (kind == PW_TYPE_INTERFACE_Client) {
        clients.insert_or_assign(id, Object{id, std::move(properties)});
        emit(Change::clients, id);
    } else if (kind == PW_TYPE_INTERFACE_Link) {
        Link link;
        link.id = id;
        link.outputNode = static_cast<std::uint32_t>(PipeWireProperties::integer(properties, PW_KEY_LINK_OUTPUT_NODE).value_or(0));
        link.inputNode = static_cast<std::uint32_t>(PipeWireProperties::integer(properties, PW_KEY_LINK_INPUT_NODE).value_or(0));
        links.insert_or_assign(id, link);
        emit(Change::links, id);
    } else if (kind == PW_TYPE_INTERFACE_Metadata) {
        // Nothing is emitted for the object itself: its values follow as property events, each
        // with an event of its own. One without a name could not be looked up and is not bound.
        if (auto name = PipeWireProperties::find(properties, PW_KEY_METADATA_NAME))
            bindMetadata(id, std::string(*name));
    }
}

// An id belongs to one object of the daemon, whatever its kind, so the first map that knows it
// ends the search. An unknown id does nothing, which also covers ports already erased together
// with their node.
void PipeWireGraph::Impl::removeGlobal(std::uint32_t id) {
    if (auto node = nodes.find(id); node != nodes.end()) {
        dropNodeBinding(id);
        // Its ports go with it; the registry reports them too, but only after the node.
        std::erase_if(ports, [id](const auto& entry) { return entry.second.node == id; });
        nodes.erase(node);
        // The node is out of the map by now, so an observer that needs its name or properties must
        // have kept them from before; the event carries only the id.
        emit(Change::nodeRemoved, id);
        emit(Change::ports, id);
        return;
    }
    if (auto port = ports.find(id); port != ports.end()) {
        const std::uint32_t node = port->second.node;
        ports.erase(port);
        emit(Change::ports, node);
        return;
    }
    if (devices.erase(id)) return emit(Change::deviceProperties, id);
    if (clients.erase(id)) return emit(Change::clients, id);
    if (links.erase(id)) return emit(Change::links, id);
    if (auto entry = metadata.find(id); entry != metadata.end()) {
        // Copied because dropMetadata frees the binding that owns the name. The empty key in the
        // event says that more than one value may have changed.
        const std::string name = entry->second->name;
        dropMetadata(id);
        emit(Change::metadata, 0, name, {});
    }
}

// --- Followed nodes ----------------------------------------------------------------------------------

void PipeWireGraph::Impl::bindNode(Node& node) {
    auto binding = std::make_unique<NodeBinding>();
    binding->impl = this;
    binding->id = node.id;
    binding->proxy = static_cast<pw_proxy*>(
        pw_registry_bind(registry, node.id, PW_TYPE_INTERFACE_Node, PW_VERSION_NODE, 0));
    if (!binding->proxy) return;
    pw_proxy_add_listener(binding->proxy, &binding->proxyListener, &kNodeProxyEvents, binding.get());
    pw_proxy_add_object_listener(binding->proxy, &binding->objectListener, &kNodeEvents, binding.get());
    // After subscribing, the daemon sends the current Props and then each change, all to
    // onNodeParam; no separate query is needed.
    std::uint32_t params[] = {SPA_PARAM_Props};
    pw_node_subscribe_params(reinterpret_cast<pw_node*>(binding->proxy), params, 1);
    node.followed = true;
    nodeBindings[node.id] = std::move(binding);
}

// The hooks come out while the proxy whose lists they are linked into still exists, and before the
// binding that contains them is freed. An id without a binding is passed over, so it does not
// matter whether the proxy's or the registry's removal comes first.
void PipeWireGraph::Impl::dropNodeBinding(std::uint32_t id) {
    auto it = nodeBindings.find(id);
    if (it == nodeBindings.end()) return;
    spa_hook_remove(&it->second->objectListener);
    spa_hook_remove(&it->second->proxyListener);
    pw_proxy_destroy(it->second->proxy);
    nodeBindings.erase(it);
}

void PipeWireGraph::Impl::onNodeProxyRemoved(void* data) {
    auto* binding = static_cast<NodeBinding*>(data);
    // Both are copied because dropNodeBinding frees `binding`. The node stays in the mirror,
    // unfollowed, until the registry reports it gone.
    Impl* impl = binding->impl;
    const std::uint32_t id = binding->id;
    impl->dropNodeBinding(id);
    if (auto node = impl->nodes.find(id); node != impl->nodes.end()) node->second.followed = false;
}

void PipeWireGraph::Impl::onNodeInfo(void* data, const pw_node_info* info) {
    auto* binding = static_cast<NodeBinding*>(data);
    Impl* impl = binding->impl;
    auto it = impl->nodes.find(binding->id);
    if (it == impl->nodes.end() || !info) return;
    Node& node = it->second;
    // Only the fields named in change_mask are news. The info's properties replace those from the
    // registry, which shows just a part of them; comparing first keeps an unchanged report from
    // raising an event.
    if (info->change_mask & PW_NODE_CHANGE_MASK_PROPS) {
        Properties properties = PipeWireProperties::fromDict(info->props);
        if (properties != node.properties) {
            node.properties = std::move(properties);
            impl->emit(Change::nodeProperties, node.id);
        }
    }
    if (info->change_mask & PW_NODE_CHANGE_MASK_STATE) {
        // Every state but running counts as not running: going from running to idle raises an
        // event, going on from idle to suspended does not.
        const bool running = info->state == PW_NODE_STATE_RUNNING;
        if (running != node.running) {
            node.running = running;
            impl->emit(Change::nodeState, node.id);
        }
    }
}

// Mirrors the volumes and the mute state, and raises at most one nodeVolume for a report that
// changes both. setVolumes and setMute write the mirror themselves, so when the daemon reports
// back the very values they sent, nothing differs here and no event goes out.
void PipeWireGraph::Impl::onNodeParam(void* data, int, std::uint32_t id, std::uint32_t, std::uint32_t,
                                      const spa_pod* param) {
    auto* binding = static_cast<NodeBinding*>(data);
    Impl* impl = binding->impl;
    auto it = impl->nodes.find(binding->id);
    if (it == impl->nodes.end() || id != SPA_PARAM_Props || !param ||
        !spa_pod_is_object_type(param, SPA_TYPE_OBJECT_Props))
        return;
    Node& node = it->second;
    bool changed = false;
    const auto* object = reinterpret_cast<const spa_pod_object*>(param);
    const spa_pod_prop* prop = nullptr;
    SPA_POD_OBJECT_FOREACH(object, prop) {
        if (prop->key == SPA_PROP_channelVolumes) {
            float volumes[kMaxChannels];
            // Copies at most kMaxChannels floats and gives 0 for an array of another type, in
            // which case the known volumes stay.
            const std::uint32_t n = spa_pod_copy_array(&prop->value, SPA_TYPE_Float, volumes, kMaxChannels);
            std::vector<float> values(volumes, volumes + n);
            if (n > 0 && values != node.channelVolumes) {
                node.channelVolumes = std::move(values);
                changed = true;
            }
        } else if (prop->key == SPA_PROP_mute) {
            bool mute = false;
            if (spa_pod_get_bool(&prop->value, &mute) == 0 && node.mute != mute) {
                node.mute = mute;
                changed = true;
            }
        }
    }
    if (changed) impl->emit(Change::nodeVolume, node.id);
}

// --- Metadata ----------------------------------------------------------------------------------------

void PipeWireGraph::Impl::bindMetadata(std::uint32_t id, std::string name) {
    auto binding = std::make_unique<MetadataBinding>();
    binding->impl = this;
    binding->id = id;
    binding->name = std::move(name);
    binding->proxy =
        static_cast<pw_proxy*>(pw_registry_bind(registry, id, PW_TYPE_INTERFACE_Metadata, PW_VERSION_METADATA, 0));
    if (!binding->proxy) return;
    pw_proxy_add_listener(binding->proxy, &binding->proxyListener, &kMetadataProxyEvents, binding.get());
    pw_proxy_add_object_listener(binding->proxy, &binding->objectListener, &kMetadataEvents, binding.get());
    metadata[id] = std::move(binding);
}

void PipeWireGraph::Impl::dropMetadata(std::uint32_t id) {
    auto it = metadata.find(id);
    if (it == metadata.end()) return;
    spa_hook_remove(&it->second->objectListener);
    spa_hook_remove(&it->second->proxyListener);
    pw_proxy_destroy(it->second->proxy);
    metadata.erase(it);
}

void PipeWireGraph::Impl::onMetadataProxyRemoved(void* data) {
    auto* binding = static_cast<MetadataBinding*>(data);
    binding->impl->dropMetadata(binding->id);
}

// Keeps a store's values current: a null key clears the subject, a null value removes one key,
// anything else sets it. The event goes out even when the value is the same as before, and the
// stated type is not kept.
int PipeWireGraph::Impl::onMetadataProperty(void* data, std::uint32_t subject, const char* key, const char*,
                                            const char* value) {
    auto* binding = static_cast<MetadataBinding*>(data);
    if (!key) {
        // Everything of the subject cleared.
        std::erase_if(binding->values, [subject](const auto& entry) { return entry.first.first == subject; });
        binding->impl->emit(Change::metadata, subject, binding->name, {});
        return 0;
    }
    if (value)
        binding->values.insert_or_assign({subject, key}, value);
    else
        binding->values.erase({subject, key});
    binding->impl->emit(Change::metadata, subject, binding->name, key);
    return 0;
}

// --- The graph ---------------------------------------------------------------------------------------

PipeWireGraph::Lock::Lock(const PipeWireGraph& graph) : graph_(graph) {
    Impl& impl = *graph_.impl_;
    pw_thread_loop_lock(impl.threadLoop);
    if (impl.lockDepth++ == 0) impl.lockOwner.store(std::this_thread::get_id());
}

PipeWireGraph::Lock::~Lock() {
    Impl& impl = *graph_.impl_;
    // The owner is cleared before unlocking. Done afterwards, it could wipe the id that the next
    // holder had just stored.
    if (--impl.lockDepth == 0) impl.lockOwner.store({});
    pw_thread_loop_unlock(impl.threadLoop);
}

PipeWireGraph::Lock PipeWireGraph::lock() const { return Lock(*this); }

// True on the loop thread, or on a thread inside a Lock. The atomic may be read without the lock:
// a thread's own id is stored only by that thread, so a comparison with it cannot be true by
// another's doing.
bool PipeWireGraph::holdsLoop() const noexcept {
    return pw_thread_loop_in_thread(impl_->threadLoop) || impl_->lockOwner.load() == std::this_thread::get_id();
}

void PipeWireGraph::checkThread(const char* where) const noexcept {
    if (!holdsLoop()) reportWrongThread(where);
}

PipeWireGraph::PipeWireGraph(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Builds loop, context and event sources, starts the thread, and then connects under the lock. The
// retry timer is left unarmed, so a first connection that fails gives null without further
// attempts; only losing the daemon starts them.
std::unique_ptr<PipeWireGraph> PipeWireGraph::connect(std::string clientName, std::chrono::milliseconds timeout) {
    initialisePipeWire();
    auto impl = std::make_unique<Impl>();
    impl->threadLoop = pw_thread_loop_new("fw-pipewire", nullptr);
    if (!impl->threadLoop) return nullptr;
    pw_loop* loop = pw_thread_loop_get_loop(impl->threadLoop);
    impl->context = pw_context_new(
        loop, pw_properties_new(PW_KEY_APP_NAME, clientName.c_str(), PW_KEY_CONFIG_NAME, "client-rt.conf", nullptr), 0);
    // Wrapped this early so that each later return runs the destructor, which copes with a
    // context, core or source that was not made. `lock` is declared after `graph` and is therefore
    // released before that destructor stops the thread.
    std::unique_ptr<PipeWireGraph> graph(new PipeWireGraph(std::move(impl)));
    Impl& i = *graph->impl_;
    if (!i.context) return nullptr;
    i.retryTimer = pw_loop_add_timer(loop, Impl::onRetry, &i);
    i.wakeEvent = pw_loop_add_event(loop, Impl::onWake, &i);
    if (pw_thread_loop_start(i.threadLoop) != 0) return nullptr;
    Lock lock(*graph);
    if (!i.connectCore()) return nullptr;
    // Once for the globals, once more for what binding them brought (node info, volumes, metadata).
    if (!i.roundTrip(timeout) || !i.roundTrip(timeout)) return nullptr;
    return graph;
}

// Lets go in dependency order: proxies, registry, core and sources under the lock, then the
// thread, the context and the loop. It must not run on the loop thread, which stopping waits for.
// Timers and events a caller added have to be destroyed before this.
PipeWireGraph::~PipeWireGraph() {
    if (!impl_->threadLoop) return;
    {
        Lock lock(*this);
        // Cleared first, so that nothing below calls back into an owner that may itself be half
        // destroyed.
        impl_->observer = nullptr;
        impl_->wakeHandler = nullptr;
        for (auto& [id, binding] : impl_->nodeBindings) {
            spa_hook_remove(&binding->objectListener);
            spa_hook_remove(&binding->proxyListener);
            pw_proxy_destroy(binding->proxy);
        }
        impl_->nodeBindings.clear();
        std::vector<std::uint32_t> ids;
        for (const auto& [id, binding] : impl_->metadata) ids.push_back(id);
        for (std::uint32_t id : ids) impl_->dropMetadata(id);
        if (impl_->registry) {
            spa_hook_remove(&impl_->registryListener);
            pw_proxy_destroy(reinterpret_cast<pw_proxy*>(impl_->registry));
        }
        if (impl_->core) {
            spa_hook_remove(&impl_->coreListener);
            pw_core_disconnect(impl_->core);
        }
        pw_loop* loop = pw_thread_loop_get_loop(impl_->threadLoop);
        if (impl_->retryTimer) pw_loop_destroy_source(loop, impl_->retryTimer);
        if (impl_->wakeEvent) pw_loop_destroy_source(loop, impl_->wakeEvent);
    }
    // Called after the Lock's scope has ended: stopping joins the loop thread, which needs the
    // lock to finish what it is doing.
    pw_thread_loop_stop(impl_->threadLoop);
    if (impl_->context) pw_context_destroy(impl_->context);
    pw_thread_loop_destroy(impl_->threadLoop);
}

void PipeWireGraph::setObserver(Observer observer) {
    checkThread("setObserver");
    impl_->observer = std::move(observer);
}

void PipeWireGraph::setWakeHandler(std::function<void()> handler) {
    checkThread("setWakeHandler");
    impl_->wakeHandler = std::move(handler);
}

// Has no thread check, unlike its neighbours: signalling the loop's event takes no lock, so a
// thread that must not block can call it. The handler runs later, on the loop thread.
void PipeWireGraph::wake() noexcept {
    pw_loop_signal_event(pw_thread_loop_get_loop(impl_->threadLoop), impl_->wakeEvent);
}

bool PipeWireGraph::isConnected() const {
    checkThread("isConnected");
    return impl_->core && !impl_->lost;
}

pw_core* PipeWireGraph::core() const { return isConnected() ? impl_->core : nullptr; }

pw_context* PipeWireGraph::context() const {
    checkThread("context");
    return impl_->context;
}

// The timer does not fire until armTimer is called. The callback runs on the loop thread, and the
// caller gives the source back with destroySource while the graph still exists.
spa_source* PipeWireGraph::addTimer(SourceCallback callback, void* data) {
    checkThread("addTimer");
    return pw_loop_add_timer(pw_thread_loop_get_loop(impl_->threadLoop), callback, data);
}

spa_source* PipeWireGraph::addEvent(SourceCallback callback, void* data) {
    checkThread("addEvent");
    return pw_loop_add_event(pw_thread_loop_get_loop(impl_->threadLoop), callback, data);
}

// Times count from now. With 500 ms for both, the timer fires twice a second; with an interval of
// zero it fires once; with a delay of zero it is disarmed.
void PipeWireGraph::armTimer(spa_source* timer, std::chrono::nanoseconds delay, std::chrono::nanoseconds interval) {
    checkThread("armTimer");
    timespec value = toTimespec(delay), every = toTimespec(interval);
    pw_loop_update_timer(pw_thread_loop_get_loop(impl_->threadLoop), timer, &value,
                         interval.count() > 0 ? &every : nullptr, false);
}

void PipeWireGraph::signalEvent(spa_source* event) {
    checkThread("signalEvent");
    pw_loop_signal_event(pw_thread_loop_get_loop(impl_->threadLoop), event);
}

void PipeWireGraph::destroySource(spa_source* source) {
    checkThread("destroySource");
    pw_loop_destroy_source(pw_thread_loop_get_loop(impl_->threadLoop), source);
}

void PipeWireGraph::destroyProxy(pw_proxy* proxy) {
    checkThread("destroyProxy");
    pw_proxy_destroy(proxy);
}

// The live map, not a copy. References and pointers from this and the other lookups hold only
// until the object is removed, which can happen as soon as the lock is let go.
const std::map<std::uint32_t, PipeWireGraph::Node>& PipeWireGraph::nodes() const {
    checkThread("nodes");
    return impl_->nodes;
}

const PipeWireGraph::Node* PipeWireGraph::node(std::uint32_t id) const {
    checkThread("node");
    auto it = impl_->nodes.find(id);
    return it == impl_->nodes.end() ? nullptr : &it->second;
}

const PipeWireGraph::Node* PipeWireGraph::nodeNamed(std::string_view name) const {
    checkThread("nodeNamed");
    for (const auto& [id, node] : impl_->nodes)
        if (PipeWireProperties::find(node.properties, PW_KEY_NODE_NAME) == name) return &node;
    return nullptr;
}

std::vector<const PipeWireGraph::Port*> PipeWireGraph::ports(std::uint32_t node, bool inputs, bool monitors) const {
    checkThread("ports");
    std::vector<const Port*> result;
    for (const auto& [id, port] : impl_->ports)
        if (port.node == node && port.isInput == inputs && port.isMonitor == monitors) result.push_back(&port);
    // The map yields ports in the order of their global ids, which need not be that of the
    // channels: port 61 with index 1 and port 64 with index 0 come out as 64, 61.
    std::sort(result.begin(), result.end(), [](const Port* a, const Port* b) { return a->index < b->index; });
    return result;
}

const PipeWireGraph::Port* PipeWireGraph::portNamed(std::uint32_t node, std::string_view name) const {
    checkThread("portNamed");
    for (const auto& [id, port] : impl_->ports)
        if (port.node == node && port.name == name) return &port;
    return nullptr;
}

const PipeWireGraph::Port* PipeWireGraph::port(std::uint32_t id) const {
    checkThread("port");
    auto it = impl_->ports.find(id);
    return it == impl_->ports.end() ? nullptr : &it->second;
}

const PipeWireGraph::Object* PipeWireGraph::device(std::uint32_t id) const {
    checkThread("device");
    auto it = impl_->devices.find(id);
    return it == impl_->devices.end() ? nullptr : &it->second;
}

const std::map<std::uint32_t, PipeWireGraph::Object>& PipeWireGraph::clients() const {
    checkThread("clients");
    return impl_->clients;
}

const std::map<std::uint32_t, PipeWireGraph::Link>& PipeWireGraph::links() const {
    checkThread("links");
    return impl_->links;
}

// Several metadata objects may bear one name; when the first lacks the value, the next is tried.
// The answer comes from the mirror, without asking the daemon.
std::optional<std::string> PipeWireGraph::metadata(std::string_view name, std::uint32_t subject,
                                                   std::string_view key) const {
    checkThread("metadata");
    for (const auto& [id, binding] : impl_->metadata) {
        if (binding->name != name) continue;
        auto value = binding->values.find(std::pair<std::uint32_t, std::string>(subject, std::string(key)));
        if (value != binding->values.end()) return value->second;
    }
    return std::nullopt;
}

std::vector<std::pair<std::uint32_t, std::string>> PipeWireGraph::metadataEntries(std::string_view name,
                                                                                   std::string_view key) const {
    checkThread("metadataEntries");
    std::vector<std::pair<std::uint32_t, std::string>> entries;
    for (const auto& [id, binding] : impl_->metadata) {
        if (binding->name != name) continue;
        for (const auto& [subjectKey, value] : binding->values)
            if (subjectKey.second == key) entries.emplace_back(subjectKey.first, value);
    }
    return entries;
}

// Sends the change to the first object of that name; a null value removes the key. True means such
// an object was found. The mirror is left alone, so metadata() gives the old value until the
// daemon reports the new one.
bool PipeWireGraph::setMetadata(std::string_view name, std::uint32_t subject, std::string_view key,
                                std::string_view type, const char* value) {
    checkThread("setMetadata");
    for (auto& [id, binding] : impl_->metadata) {
        if (binding->name != name) continue;
        const std::string k(key), t(type);
        pw_metadata_set_property(reinterpret_cast<pw_metadata*>(binding->proxy), subject, k.c_str(),
                                 value ? t.c_str() : nullptr, value);
        return true;
    }
    return false;
}

namespace {

// Builds a Props object with what `build` adds and sends it. The largest list setVolumes lets
// through fits easily: 64 floats are 256 bytes, plus some 40 of headers. Should a pod outgrow the
// buffer, the pop gives null and nothing is sent.
template <typename Build>
bool setProps(pw_proxy* proxy, Build&& build) {
    std::uint8_t buffer[1024];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
    spa_pod_frame frame{};
    spa_pod_builder_push_object(&b, &frame, SPA_TYPE_OBJECT_Props, SPA_PARAM_Props);
    build(b);
    auto* param = static_cast<spa_pod*>(spa_pod_builder_pop(&b, &frame));
    return param && pw_node_set_param(reinterpret_cast<pw_node*>(proxy), SPA_PARAM_Props, 0, param) >= 0;
}

}  // namespace

bool PipeWireGraph::setVolumes(std::uint32_t node, const std::vector<float>& linear) {
    checkThread("setVolumes");
    auto binding = impl_->nodeBindings.find(node);
    auto mirrored = impl_->nodes.find(node);
    if (binding == impl_->nodeBindings.end() || mirrored == impl_->nodes.end() || linear.empty() ||
        linear.size() > kMaxChannels)
        return false;
    const bool sent = setProps(binding->second->proxy, [&](spa_pod_builder& b) {
        spa_pod_builder_prop(&b, SPA_PROP_channelVolumes, 0);
        spa_pod_builder_array(&b, sizeof(float), SPA_TYPE_Float, static_cast<std::uint32_t>(linear.size()),
                              linear.data());
    });
    // Written at once, so that a reader sees the new volumes before the daemon has confirmed them.
    // A matching report then raises no event, so a caller whose listeners must hear of the change
    // has to tell them itself.
    if (sent) mirrored->second.channelVolumes = linear;
    return sent;
}

bool PipeWireGraph::setMute(std::uint32_t node, bool mute) {
    checkThread("setMute");
    auto binding = impl_->nodeBindings.find(node);
    auto mirrored = impl_->nodes.find(node);
    if (binding == impl_->nodeBindings.end() || mirrored == impl_->nodes.end()) return false;
    const bool sent = setProps(binding->second->proxy, [&](spa_pod_builder& b) {
        spa_pod_builder_prop(&b, SPA_PROP_mute, 0);
        spa_pod_builder_bool(&b, mute);
    });
    if (sent) mirrored->second.mute = mute;
    return sent;
}

// The proxy is the caller's, to be given to destroyProxy. It is returned before the daemon has
// made the object, so a proxy that is not null does not prove success. The strings are copied
// because the views need not end in a null character.
pw_proxy* PipeWireGraph::createObject(std::string_view factory, std::string_view type, std::uint32_t version,
                                      const Properties& properties) {
    checkThread("createObject");
    if (!core()) return nullptr;
    pw_properties* props = toPipeWire(properties);
    const std::string f(factory), t(type);
    auto* proxy = static_cast<pw_proxy*>(pw_core_create_object(impl_->core, f.c_str(), t.c_str(), version, &props->dict, 0));
    pw_properties_free(props);
    return proxy;
}

// Ports are named by their global ids, not by their index on the node. Without linger the link
// lives no longer than this client's hold on it. A passive link does not by itself keep its nodes
// running, and a feedback link marks where a circle of nodes is broken.
pw_proxy* PipeWireGraph::createLink(const Port& output, const Port& input, bool passive, bool feedback) {
    checkThread("createLink");
    Properties properties{{PW_KEY_LINK_OUTPUT_NODE, std::to_string(output.node)},
                          {PW_KEY_LINK_OUTPUT_PORT, std::to_string(output.id)},
                          {PW_KEY_LINK_INPUT_NODE, std::to_string(input.node)},
                          {PW_KEY_LINK_INPUT_PORT, std::to_string(input.id)},
                          {PW_KEY_OBJECT_LINGER, "false"}};
    if (passive) properties[PW_KEY_LINK_PASSIVE] = "true";
    if (feedback) properties[PW_KEY_LINK_FEEDBACK] = "true";
    return createObject("link-factory", PW_TYPE_INTERFACE_Link, PW_VERSION_LINK, properties);
}

// Only a request: the object stays in the mirror until the daemon reports its removal and
// removeGlobal runs.
void PipeWireGraph::destroyGlobal(std::uint32_t id) {
    checkThread("destroyGlobal");
    if (impl_->registry) pw_registry_destroy(impl_->registry, id);
}

// The lock is let go during the wait, so pointers taken earlier from nodes(), port() and the like
// must be looked up again afterwards.
bool PipeWireGraph::sync(std::chrono::milliseconds timeout) {
    checkThread("sync");
    return impl_->roundTrip(timeout);
}

// Has the data thread run an empty function and blocks until it has, so a process callback that
// was under way has ended on return. The caller holds the loop's lock meanwhile: code on the data
// thread must not wait for that lock, or neither would go on.
void PipeWireGraph::waitForDataThread() const {
    checkThread("waitForDataThread");
    pw_data_loop* dataLoop = pw_context_get_data_loop(impl_->context);
    if (!dataLoop) return;
    pw_data_loop_invoke(
        dataLoop, [](spa_loop*, bool, std::uint32_t, const void*, std::size_t, void*) { return 0; }, 0, nullptr, 0,
        true, nullptr);
}

}  // namespace fw
