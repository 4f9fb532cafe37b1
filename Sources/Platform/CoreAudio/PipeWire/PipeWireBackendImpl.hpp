// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

// The PipeWire back end's state. Included only by the back end's own sources.

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CoreAudio/AggregateDescription.hpp"
#include "CoreAudio/PipeWire/PipeWireBackend.hpp"
#include "CoreAudio/PipeWire/PipeWireGraph.hpp"
#include "CoreAudio/PipeWire/PipeWireGroupSink.hpp"
#include "CoreAudio/PipeWire/PipeWireIONode.hpp"
#include "CoreAudio/PropertyListenerRegistry.hpp"

struct spa_source;

namespace fw {

/// A device of the hardware layer on PipeWire: a node of the daemon, or an aggregate of ours.
struct PipeWireDevice {
    enum class Kind { node, aggregate };

    AudioObjectID id = kAudioObjectUnknown;
    Kind kind = Kind::node;
    std::string uid;
    /// The node it is (Kind::node); 0 while it waits for the daemon to come back.
    std::uint32_t node = 0;
    /// Lost with the daemon and kept for it to come back: not alive, its streams as they were.
    bool awaiting = false;

    AggregateDescription aggregate;

    // I/O
    std::vector<std::shared_ptr<PipeWireIOProc>> procs;
    /// Shared by the running members of one clock group.
    std::shared_ptr<PipeWireIONode> io;
    std::optional<std::uint32_t> bufferFrames;
    /// A public stack's sink, through which the session plays into it.
    std::unique_ptr<PipeWireGroupSink> sink;
    /// The nodes its I/O node links to, its own I/O node and sink among them, as of its last reconcile:
    /// the changes of other nodes leave it alone.
    std::set<std::uint32_t> linkedNodes;
    /// The nodes its I/O node reads and plays, and those of the reads it takes a cycle late, as of its
    /// last reconcile: where links of our nodes close a circle, it is broken there.
    std::set<std::uint32_t> reads;
    std::set<std::uint32_t> plays;
    std::set<std::uint32_t> readsLate;
    /// How often its I/O node was made anew because the server scheduled it without running it.
    std::uint32_t ioRecoveries = 0;
    /// An aggregate's programs to hold off their outputs until a tap takes them.
    std::vector<std::string> awaitedPrograms;

    /// What listeners were last told, to announce only real changes.
    struct Seen {
        std::string name;
        StreamConfiguration input;
        StreamConfiguration output;
        bool running = false;
    } seen;

    bool isAggregate() const { return kind == Kind::aggregate; }
    bool anyStarted() const;
};

/// A program of the session: the process behind one or more output streams (or this program itself).
struct PipeWireProcess {
    AudioObjectID id = kAudioObjectUnknown;
    PipeWireProperties::Program program;
    bool playing = false;
};

/// A process tap: what it captures is worked out from the graph whenever an aggregate links it.
struct PipeWireTap {
    AudioObjectID id = kAudioObjectUnknown;
    std::string uid;
    HAL::ProcessTapDescription description;
};

/// One stream of a device as its I/O node links it: per channel, the peer ports it reads (input) or
/// plays to (output; several when a stack plays one set of channels on every sub-device).
struct PipeWireStream {
    std::uint32_t channels = 0;
    std::vector<std::vector<std::uint32_t>> ports;
};

struct PipeWireBackend::Impl {
    std::unique_ptr<PipeWireGraph> graph;
    PropertyListenerRegistry listeners;
    std::vector<PropertyListenerRegistry::Change> pending;

    AudioObjectID nextObjectID = 2;
    spa_source* awaitTimer = nullptr;
    /// Lost and not answered since: an attempt that fails again while the daemon restarts is the same loss.
    bool daemonLost = false;
    /// Lost with the daemon, whose session manager has not stated the defaults again since.
    bool defaultsAwaited = false;
    /// I/O nodes no longer needed: silent at once and linked only to what they played, destroyed a while
    /// later on the loop thread, which waits for the data thread in their stead. Meanwhile the node that
    /// replaces one links the same devices, which so never fall idle: the session manager suspends an
    /// idle device after a while, and the one of Debian 12 crashes when the device has gone by then.
    struct RetiringIO {
        std::shared_ptr<PipeWireIONode> node;
        std::chrono::steady_clock::time_point until;
    };
    std::vector<RetiringIO> retiringIO;
    spa_source* retireTimer = nullptr;
    /// Makes the links of ours again that another program removed (relinkLost), a moment after the removal.
    spa_source* relinkTimer = nullptr;
    /// Looks at the I/O nodes twice a second while there are any (watchIO).
    spa_source* ioWatchTimer = nullptr;
    bool ioWatchArmed = false;
    struct IOWatch {
        std::uint64_t cycles = 0;
        int stillLooks = 0;
        bool toldStuck = false;
    };
    std::map<std::weak_ptr<PipeWireIONode>, IOWatch, std::owner_less<>> ioWatches;
    AudioDeviceIOProcID nextProcID = 1;
    std::map<AudioObjectID, PipeWireDevice> devices;
    std::vector<AudioObjectID> deviceOrder;
    AudioObjectID defaultOutput = kAudioObjectUnknown;
    AudioObjectID defaultInput = kAudioObjectUnknown;
    /// A rate this program forced on the graph, given back when the back end goes.
    bool forcedRate = false;
    /// Hardware-layer calls I/O blocks made, refused.
    std::atomic<std::size_t> callsFromIOBlocks{0};

    // Programs and taps
    std::map<AudioObjectID, PipeWireProcess> processes;
    std::vector<AudioObjectID> processOrder;
    std::map<AudioObjectID, PipeWireTap> taps;
    /// Streams this program moved to its muted sink, by node id.
    std::set<std::uint32_t> mutedStreams;
    /// When each program stream was first seen: a stream an aggregate awaits is held for a while from then.
    std::map<std::uint32_t, std::chrono::steady_clock::time_point> streamsFirstSeen;
    /// Lets go of held streams no tap took in time (updateMuting).
    spa_source* holdTimer = nullptr;
    pw_proxy* mutedSink = nullptr;
    std::string mutedSinkName;

    // The companion driver
    std::optional<PlistValue> driverConfiguration;
    AudioObjectID driverPlugIn = kAudioObjectUnknown;
    /// Proxies of the driver's devices made in this run; the devices outlive them.
    std::vector<pw_proxy*> driverProxies;
    /// The driver's devices asked to go whose names are not free yet, those asked for and not listed yet,
    /// and whether the clock device is to be made once its name is free (with its bundle's version).
    std::set<std::string> driverNamesGoing;
    std::set<std::string> driverNamesComing;
    bool clockPending = false;
    std::optional<std::string> clockVersion;
    /// The version of the clock device last seen: the loaded driver's while its devices are awaited.
    std::optional<std::string> loadedVersion;

    // Lookup (lock held)
    PipeWireDevice* device(AudioObjectID id);
    PipeWireDevice* deviceByUID(std::string_view uid);
    PipeWireDevice* deviceOfNode(std::uint32_t node);
    const PipeWireGraph::Node* nodeOf(const PipeWireDevice& device) const;
    PipeWireProperties::DeviceClass classOf(const PipeWireDevice& device) const;

    // Streams (PipeWireBackend.Streams.cpp)
    std::vector<PipeWireStream> inputStreams(const PipeWireDevice& device);
    std::vector<PipeWireStream> outputStreams(const PipeWireDevice& device);
    StreamConfiguration streamConfiguration(const PipeWireDevice& device, std::uint32_t scope);
    /// The capture (playback) ports of a node device, in channel order.
    std::vector<const PipeWireGraph::Port*> capturePorts(const PipeWireDevice& device) const;
    std::vector<const PipeWireGraph::Port*> playbackPorts(const PipeWireDevice& device) const;

    // Graph and settings (PipeWireBackend.cpp)
    void onGraphEvent(const PipeWireGraph::Event& event);
    void onConnectionChanged();
    void forgetAwaitedDevices();
    void onNodeGone(std::uint32_t node);
    /// The uid of a node in the graph; empty for none.
    std::string uidOfNode(std::uint32_t node) const;
    void addNodeDevice(const PipeWireGraph::Node& node);
    /// Whether a device node has every channel it declares.
    bool isWhole(const PipeWireGraph::Node& node) const;
    void removeNodeDevice(std::uint32_t node);
    void updateDefaults();
    void announceStreams(PipeWireDevice& device);
    void changed(AudioObjectID object, const AudioObjectPropertyAddress& address);
    void flush();
    double graphRate() const;
    std::vector<double> allowedRates() const;
    std::uint32_t bufferFrames(const PipeWireDevice& device) const;
    bool isRunning(const PipeWireDevice& device) const;

    // I/O (PipeWireBackend.IO.cpp)
    /// Makes every device's I/O node match what it needs now: made, remade for a new layout, linked, or
    /// let go of when no procedure runs on it or the daemon is gone.
    void reconcile();
    void reconcile(PipeWireDevice& device);
    /// Hands an I/O node to the loop thread to destroy a while later; it plays and reads nothing from now on.
    void retire(std::shared_ptr<PipeWireIONode> io);
    /// Destroys the retired I/O nodes whose time has come.
    void releaseRetired();
    /// The devices that share one I/O node with `device`: the aggregates of its master and clock group
    /// in creation order, or the device alone.
    std::vector<PipeWireDevice*> groupOf(const PipeWireDevice& device);
    /// The I/O node of the device's group; none while no member runs.
    std::shared_ptr<PipeWireIONode> ioNodeOf(const PipeWireDevice& device);
    /// The buffer size the device asks the graph for.
    std::uint32_t ioFrames(const PipeWireDevice& device) const;
    /// The devices a change of `node` concerns: the device it is, the aggregates it belongs to as a
    /// sub-device, a tapped device or a tapped program's stream, and the device whose I/O node or sink
    /// it is or whose I/O node links it. `uid` names it when it has gone from the graph already.
    std::vector<AudioObjectID> concernedBy(std::uint32_t node, const std::string& uid);
    /// Announces the streams of the devices concerned and reconciles those, and only those.
    void refreshConcerned(const std::vector<AudioObjectID>& concerned);
    /// Reconciles the aggregates that tap programs, whose streams a program's change may move.
    void reconcileTapping();
    PipeWireGraph::Properties ioProperties(const PipeWireDevice& device) const;
    /// The node.latency an I/O node asks for while quiet: the graph's usual cycle, as if it asked for
    /// none; empty when that is no longer than its own.
    std::string quietLatency(const PipeWireDevice& device) const;
    /// Makes a public stack's sink, links it to the members present and lets go of it with the daemon
    /// (PipeWireBackend.Groups.cpp).
    void reconcileGroupSink(PipeWireDevice& device);
    void stopWithinCycle();
    /// The data thread asked the loop for something: a procedure stopped its own device, or an I/O
    /// node fell quiet or sounds again; or an I/O node learnt its id, and is linked.
    void onDataThreadWake();
    /// One look at every I/O node: one the server has scheduled for a while without running it (a device
    /// it reads or plays runs, and its cycles stand) is made anew, and its devices announce ioRecoveries;
    /// the look stops once no node is left.
    void watchIO();
    void armIOWatch();
    /// Notes a link the server removed; one of an I/O node's is made again shortly (relinkLost).
    void onLinkRemoved(std::uint32_t link);
    /// Makes again every link of an I/O node that the server removed while its ports stay; one whose
    /// device went with it is left to the device's removal.
    void relinkLost();
    /// Logs each link of the node made again after another program removed it, whichever change made it.
    void logRemadeLinks(PipeWireIONode& node);
    /// A timer of the loop that runs `work` and then tells the listeners what changed.
    template <void (Impl::*work)()>
    spa_source* addTimer();
    bool refuseInsideIOBlock() noexcept;
    void announceRunning(PipeWireDevice& device);
    /// Runs `action(device, procedure)` on an existing procedure of an existing device, with the lock
    /// held, outside I/O blocks; then tells the listeners what changed.
    template <typename Action>
    OSStatus withProc(AudioObjectID device, AudioDeviceIOProcID procID, Action&& action);

    // Programs and taps (PipeWireBackend.Programs.cpp)
    PipeWireProcess* process(AudioObjectID id);
    PipeWireProcess* processOfPID(std::int32_t pid);
    /// The program a stream node belongs to, if it says.
    std::optional<PipeWireProperties::Program> programOf(const PipeWireGraph::Node& stream) const;
    /// Makes the process list match the session's program streams; announces what came, went or
    /// started or stopped playing.
    void refreshProcesses();
    /// The output streams a tap takes (node ids).
    std::vector<std::uint32_t> tappedStreams(const PipeWireTap& tap);
    /// Whether the tap takes the output stream `node` (a program's stream node).
    bool tapTakes(const PipeWireTap& tap, const PipeWireGraph::Node& node);
    /// The stereo stream an aggregate reads for a tap.
    PipeWireStream tapStream(const PipeWireTap& tap);
    PipeWireTap* tapByUID(std::string_view uid);
    /// Moves every stream a muting tap takes, and every new stream of a program an aggregate awaits (for a
    /// while), to the muted sink, and every other stream it moved back.
    void updateMuting();
    void forgetStaleMuting();

    // The companion driver (PipeWire/PipeWireBackend.Driver.cpp)
    std::filesystem::path driverConfigurationFile() const;
    /// The configuration file's text; none when it cannot be read.
    std::optional<std::string> readDriverConfigurationFile() const;
    /// Takes the device list from the configuration file's text; a file without one leaves it unset.
    void loadDriverConfiguration(const std::optional<std::string>& text);
    /// The driver is loaded while its clock device is there, and while it is awaited: with the daemon
    /// away, and once it is back until this program has made the device again (or given up on it), so
    /// that nothing rebuilt meanwhile takes the driver for one not loaded.
    void updateDriverPlugIn();
    bool isDriverNode(const PipeWireGraph::Node& node) const;
    /// Makes the driver's devices in the daemon match its configuration list; `recreate` makes every
    /// one anew, as a restart of the server does.
    void publishDriverDevices(bool recreate);
    /// The file's text: the configuration list, in a comment the daemon passes over.
    std::string driverConfigurationText() const;
    bool writeDriverConfigurationFile();
    /// Makes the clock device (when pending) and every listed device whose name is free, and none twice;
    /// a device that replaces one still going waits for it, so that no call here waits for the daemon.
    void makeMissingDriverDevices();
    /// An installed driver: its file brought up to date, and its devices made when the daemon lacks them.
    void loadInstalledDriver();
    /// Asks the daemon to remove a driver device; its replacement is made once it has gone.
    void removeDriverNode(const PipeWireGraph::Node& node);

    /// A line of the hardware log.
    static void log(bool error, const std::string& message);
    std::optional<std::string> driverVersion() const;

    // Properties (PipeWireBackend.Properties.cpp)
    bool isObject(AudioObjectID id);
    bool exists(AudioObjectID id, const AudioObjectPropertyAddress& address);
    OSStatus read(AudioObjectID id, const AudioObjectPropertyAddress& address, const PropertyQualifier& qualifier,
                  PropertyValue& out);
    OSStatus settable(AudioObjectID id, const AudioObjectPropertyAddress& address, bool& out);
    OSStatus write(AudioObjectID id, const AudioObjectPropertyAddress& address, const PropertyValue& value);
};

}  // namespace fw
