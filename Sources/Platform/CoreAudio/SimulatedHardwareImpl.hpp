// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

// The simulated hardware's state. Included only by the hardware layer's own sources.

#include <array>
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "CoreAudio/AudioBackend.hpp"
#include "CoreAudio/HAL.hpp"
#include "CoreAudio/PropertyListenerRegistry.hpp"
#include "CoreAudio/SimRateConverter.hpp"
#include "CoreAudio/SimulatedHardware.hpp"
#include "Foundation/TaskHandle.hpp"
#include "Foundation/Time.hpp"

namespace fw {

struct SimObject {
    enum class Kind { device, plugIn, process, tap };
    AudioObjectID id = 0;
    Kind kind;

    explicit SimObject(Kind k) : kind(k) {}
    virtual ~SimObject() = default;
};

/// What a device has played (or, for the driver's devices, what comes back at their input): the last
/// seconds of every output channel, indexed by the device's sample clock. Several writers add into it.
/// Its memory is taken untouched: a channel's pages are touched only once something plays on it.
struct SimSink {
    static constexpr double kSeconds = 4.0;

    struct Channel {
        std::unique_ptr<float[]> ring;  // `capacity` frames; read only where made room for
        std::int64_t horizon = 0;       // frames before this have been made room for
        float peak = 0.0f;              // the largest magnitude played since made or reset
    };
    std::int64_t capacity = 0;
    std::vector<Channel> channels;

    void prepare(std::uint32_t channelCount, double sampleRate);
    /// Adds `frames` samples read from src[0], src[stride], … to `channel` from `position` on.
    void add(std::uint32_t channel, std::int64_t position, const float* src, std::size_t stride, std::uint32_t frames);
    /// Writes `frames` samples of `channel` from `position` on to dst[0], dst[stride], …; zeros where
    /// nothing was kept.
    void read(std::uint32_t channel, std::int64_t position, float* dst, std::size_t stride,
              std::uint32_t frames) const;
    float at(std::uint32_t channel, std::int64_t position) const;

private:
    /// Calls `run(ringIndex, offset, count)` for the ring's pieces of [from, to), in order.
    template <typename Run>
    void pieces(std::int64_t from, std::int64_t to, Run&& run) const;
};

struct SimIOProc {
    AudioDeviceIOProcID id = 0;
    HAL::AudioDeviceIOBlock block;
    bool started = false;
    std::vector<bool> inputStreamOn;  // empty: every stream on
};

/// One stream of a device's I/O as a cycle assembles it: channels of a (sub-)device, or the stereo pair
/// a tap fills. Named by object id, so that a stream whose device or tap has gone plays nowhere.
struct SimStream {
    AudioObjectID device = kAudioObjectUnknown;  // the device whose channels these are
    std::uint32_t firstChannel = 0;
    std::uint32_t channels = 0;
    AudioObjectID tap = kAudioObjectUnknown;  // or the tap that fills this stereo stream
};

/// Where one output stream of a cycle is played: channels of a device, from `mixOffset` of the mix on
/// (interleaved like the stream). A stacked aggregate plays each stream on every sub-device.
struct SimPlayTarget {
    SimStream stream;
    std::size_t mixOffset = 0;
};

/// What the cycles of one running device work with. Sized on the thread that changes the device while
/// no cycle runs, or else at the top of the next cycle, so that cycles themselves allocate nothing.
struct SimCycle {
    // The device's make-up as last prepared (under the state lock).
    double rate = 0;
    std::uint32_t frames = 0;
    std::vector<SimStream> inputs;
    std::vector<SimStream> outputs;
    std::vector<SimPlayTarget> targets;
    /// Per input stream and per target: the resampler of a device at another rate, else null.
    std::vector<std::unique_ptr<SimRateConverter>> inputConverters;
    std::vector<std::unique_ptr<SimRateConverter>> targetConverters;
    std::vector<float> scratch;  // a program's stereo block

    // What the I/O blocks see. While the cycle calls them, outside the state lock, only the thread
    // running the cycle touches these.
    std::int64_t start = 0;
    AudioTimeStamp inputTime;
    AudioTimeStamp outputTime;
    std::vector<SimIOProc*> calls;
    std::vector<std::uint8_t> streamOn;  // calls × inputs
    std::vector<float> inputSamples;
    std::vector<AudioBuffer> inputBuffers;
    std::vector<AudioBuffer> procInput;
    std::vector<float> procOutput;
    std::vector<AudioBuffer> procOutputBuffers;
    std::vector<float> outputMix;
};

/// Drives one running device's I/O cycles: under virtual time as scheduled work, otherwise on a thread
/// of its own with absolute deadlines. A runner outlives its device's interest in it until no cycle of
/// it runs and its thread has left its loop.
struct SimDeviceRunner {
    AudioObjectID device = kAudioObjectUnknown;
    TaskHandle nextCycle;
    std::thread thread;

    // Guarded by the state lock.
    bool stopRequested = false;
    bool inFlight = false;  // a cycle is calling the I/O blocks, outside the lock
    std::thread::id cycleThread;
    std::uint64_t cyclesDone = 0;
    SimCycle cycle;
};

/// A device of the simulated system: what it is made of (its description) and what it is doing.
struct SimDevice : SimObject, SimulatedDeviceSpec {
    enum class Role { hardware, driverDevice, driverClock, aggregate };

    SimDevice() : SimObject(Kind::device) {}

    Role role = Role::hardware;
    bool runningElsewhere = false;
    /// Its clock stands: no cycles, here or in an aggregate over it.
    bool stalled = false;
    /// Its I/O thread is not run before then: its cycles, here and in an aggregate over it, wait and then
    /// catch up.
    MonoTime ioPausedUntil{};

    std::uint32_t inputChannelCount() const noexcept;
    std::uint32_t outputChannelCount() const noexcept;

    // Aggregates
    PlistDictionary description;
    std::vector<std::string> subDeviceUIDs;
    std::string masterUID;
    std::vector<std::string> tapUIDs;
    bool stacked = false;

    // Sound
    std::vector<SimulatedSignal> inputSignals;  // per input channel
    SimSink sink;

    // I/O
    std::vector<std::shared_ptr<SimIOProc>> procs;
    std::shared_ptr<SimDeviceRunner> runner;
    std::int64_t nextSampleTime = 0;
    bool wasRunningSomewhere = false;

    bool isAggregate() const { return role == Role::aggregate; }
    /// Whether this is an aggregate listing the device as a sub-device.
    bool includes(std::string_view subDeviceUID) const;
    bool isLoopback() const { return role == Role::driverDevice || role == Role::driverClock; }
    std::map<std::uint32_t, SimulatedControl>* volumes(std::uint32_t scope);
    std::optional<SimulatedControl>* muteControl(std::uint32_t scope);
};

struct SimPlugIn : SimObject {
    SimPlugIn() : SimObject(Kind::plugIn) {}

    std::optional<std::string> version;
    PlistValue configuration{PlistDictionary{{"devices", PlistArray{}}}};
};

struct SimProcess : SimObject {
    SimProcess() : SimObject(Kind::process) {}
    SimulatedProcessSpec program;
};

struct SimTap : SimObject {
    SimTap() : SimObject(Kind::tap) {}
    HAL::ProcessTapDescription description;
    std::string uid;
};

struct SimulatedHardware::Impl {
    // Recursive: a change may publish devices, which changes the device list, within one call. Cycles
    // take it to capture and to play, never while they call the I/O blocks.
    std::recursive_mutex mutex;
    int transactionDepth = 0;
    /// A change since the devices' run state was last settled: the outermost transaction settles it.
    bool runStateStale = false;
    /// Signalled when a cycle has called its I/O blocks, and when device threads are to stop.
    std::condition_variable_any cycleEnded;
    std::condition_variable_any runnerStopped;

    MonoTime epoch{};
    AudioObjectID nextObjectID = 2;
    AudioDeviceIOProcID nextProcID = 1;
    std::map<AudioObjectID, std::unique_ptr<SimObject>> objects;
    std::vector<AudioObjectID> deviceOrder;
    std::vector<AudioObjectID> processOrder;
    AudioObjectID defaultOutput = kAudioObjectUnknown;
    AudioObjectID defaultInput = kAudioObjectUnknown;
    AudioObjectID defaultSystemOutput = kAudioObjectUnknown;
    AudioObjectID driverPlugIn = kAudioObjectUnknown;
    /// The driver's configuration as it was when a restart unloaded it.
    std::optional<PlistValue> keptDriverConfiguration;
    SimulatedHardware::Permission permission = SimulatedHardware::Permission::authorized;
    SimulatedHardware::Permission microphonePermission = SimulatedHardware::Permission::authorized;
    bool microphoneGrantedWhenAsked = true;

    std::map<std::pair<AudioObjectID, AudioObjectPropertyAddress>, PropertyFault> faults;
    std::optional<OSStatus> nextAggregateFailure, nextTapFailure, nextIOProcFailure, nextStartFailure;
    SimulatedHardware::Counters counters;
    PropertyListenerRegistry listeners;
    std::vector<PropertyWrite> writeLog;
    std::vector<std::pair<AudioObjectID, AudioObjectPropertyAddress>> pendingChanges;

    // What a cycle may still be using when it is let go of: freed only once no cycle can.
    std::vector<std::shared_ptr<SimDeviceRunner>> retiredRunners;
    std::vector<std::shared_ptr<SimIOProc>> retiredProcs;
    /// Cycles that were calling I/O blocks when a change let go of what they use: the runner and its
    /// cycle count then. The outermost transaction waits for them before it returns.
    std::vector<std::pair<std::shared_ptr<SimDeviceRunner>, std::uint64_t>> awaitedCycles;

    /// The device whose cycle is calling I/O blocks on this thread, if any.
    static inline thread_local AudioObjectID ioBlockDevice = kAudioObjectUnknown;
    /// Hardware-layer calls refused because an I/O block made them: how many, and the first ones.
    std::atomic<std::size_t> ioBlockCallCount{0};
    std::array<std::atomic<const char*>, 16> ioBlockCalls{};

    /// Holds the state lock for one call of the hardware layer. When the outermost transaction ends it
    /// starts and stops device cycles as the changes require, posts the notifications, waits for the
    /// cycles that may still call what the call let go of, and then frees that and joins the threads of
    /// stopped devices after letting go of the lock. Made from inside an I/O block, it waits for
    /// nothing and frees nothing: the block's own cycle is still running. Only a call that may change
    /// which devices run has them settled, so that the cost of the others (reads, listeners, control
    /// values) does not grow with the number of devices.
    class Transaction {
    public:
        enum class RunState { mayChange, unchanged };
        explicit Transaction(Impl& impl, RunState runState = RunState::mayChange);
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;

    private:
        Impl& impl_;
        std::unique_lock<std::recursive_mutex> lock_;
    };

    /// The device, or a sub-device of it, hangs: its cycles deliver nothing.
    bool clockStalled(SimDevice& d);

    /// True, and the call remembered, when the calling thread is inside an I/O block: a real device
    /// would deadlock or glitch on a hardware-layer call from there, so the simulation refuses it.
    /// Thread: any, real time.
    bool refuseInsideIOBlock(const char* call) noexcept;

    SimObject* object(AudioObjectID id);
    SimDevice* device(AudioObjectID id);
    SimDevice* deviceByUID(std::string_view uid);
    SimPlugIn* plugIn(AudioObjectID id);
    SimProcess* process(AudioObjectID id);
    SimProcess* processByPID(std::int32_t pid);
    SimTap* tap(AudioObjectID id);
    SimTap* tapByUID(std::string_view uid);

    const PropertyFault* fault(AudioObjectID id, const AudioObjectPropertyAddress& address) const;
    void changed(AudioObjectID id, const AudioObjectPropertyAddress& address);

    AudioObjectID insertDevice(std::unique_ptr<SimDevice> device);
    void eraseDevice(AudioObjectID id);

    // Property service (SimulatedHardware.Properties.cpp); faults are applied by the caller.
    bool exists(AudioObjectID id, const AudioObjectPropertyAddress& address);
    OSStatus read(AudioObjectID id, const AudioObjectPropertyAddress& address, const PropertyQualifier& qualifier,
                  PropertyValue& out);
    OSStatus settable(AudioObjectID id, const AudioObjectPropertyAddress& address, bool& out);
    /// `fromOutside`: a change by the simulation, which may touch read-only properties.
    OSStatus write(AudioObjectID id, const AudioObjectPropertyAddress& address, const PropertyValue& value,
                   bool fromOutside);

    // Driver (SimulatedHardware.Driver.cpp)
    void publishDriverDevices(const PlistValue& configuration);

    // Streams (SimulatedHardware.Aggregates.cpp); the layouts are written into `streams`.
    void inputLayout(SimDevice& device, std::vector<SimStream>& streams);
    void outputLayout(SimDevice& device, std::vector<SimStream>& streams);
    StreamConfiguration streamConfiguration(SimDevice& device, std::uint32_t scope);
    double deviceRate(SimDevice& device);
    bool isRunningSomewhere(SimDevice& device);

    // Programs (SimulatedHardware.Processes.cpp)
    bool isMutedByTap(const SimProcess& process);
    SimDevice* outputDeviceOf(const SimProcess& process);
    /// Adds what the programs a mixdown or global tap covers play at [position, position + frames).
    void renderProgramTap(const SimTap& tap, std::int64_t position, std::uint32_t frames, double rate,
                          float* stereo);

    // Running devices (SimulatedHardware.IO.cpp)
    std::int64_t positionNow(SimDevice& device);
    MonoTime cycleDeadline(SimDevice& device);
    bool shouldRun(SimDevice& device);
    void updateRunningDevices();
    void startRunner(SimDevice& device);
    void stopRunner(SimDevice& device);
    void runThread(SimDeviceRunner& runner);
    void scheduleVirtualCycle(SimDeviceRunner& runner, SimDevice& device);
    void runVirtualCycle(SimDeviceRunner& runner);
    /// Makes the outermost transaction wait for the device's cycle if it is calling I/O blocks now.
    void awaitCycleOf(SimDevice& device);
    void retireProc(SimDevice& device, std::shared_ptr<SimIOProc> proc);
    bool awaitedCyclesEnded() const;
    static std::int64_t mapPosition(std::int64_t position, double fromRate, double toRate);

    // One cycle (SimulatedHardware.Cycle.cpp): begin and end under the state lock, the blocks without.
    void prepareCycle(SimDevice& device, SimCycle& cycle);
    bool beginCycle(SimDeviceRunner& runner);
    void callBlocks(SimDeviceRunner& runner) noexcept;
    void endCycle(SimDeviceRunner& runner);
    void captureStream(SimCycle& cycle, std::size_t index, float* data);
    void playTarget(SimCycle& cycle, std::size_t index);
    void playPrograms(SimDevice& device, SimCycle& cycle);
};

/// The simulated hardware as the back end of the hardware layer.
class SimulatedBackend final : public AudioBackend {
public:
    bool hasProperty(AudioObjectID object, const AudioObjectPropertyAddress& address) override;
    OSStatus isPropertySettable(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                bool& settable) override;
    OSStatus getPropertyDataSize(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                 std::uint32_t& size, const PropertyQualifier& qualifier) override;
    OSStatus getPropertyData(AudioObjectID object, const AudioObjectPropertyAddress& address, PropertyValue& value,
                             const PropertyQualifier& qualifier) override;
    OSStatus setPropertyData(AudioObjectID object, const AudioObjectPropertyAddress& address,
                             const PropertyValue& value) override;
    OSStatus addPropertyListener(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                 DispatchQueue& queue, const HAL::PropertyListener& listener) override;
    OSStatus removePropertyListener(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                    DispatchQueue& queue, const HAL::PropertyListener& listener) override;

    OSStatus createIOProcIDWithBlock(AudioObjectID device, HAL::AudioDeviceIOBlock block,
                                     AudioDeviceIOProcID& procID) override;
    OSStatus destroyIOProcID(AudioObjectID device, AudioDeviceIOProcID procID) override;
    OSStatus startDevice(AudioObjectID device, AudioDeviceIOProcID procID) override;
    OSStatus stopDevice(AudioObjectID device, AudioDeviceIOProcID procID) override;

    OSStatus createAggregateDevice(const PlistDictionary& description, AudioObjectID& device) override;
    OSStatus destroyAggregateDevice(AudioObjectID device) override;
    OSStatus createProcessTap(const HAL::ProcessTapDescription& description, AudioObjectID& tap) override;
    OSStatus destroyProcessTap(AudioObjectID tap) override;

    void restartAudioServer() override;
    std::filesystem::path plugInFolder() override;

    std::optional<RunningApplications::Application> application(std::int32_t pid) override;
    std::int32_t responsiblePID(std::int32_t pid) override;
    bool isAlive(std::int32_t pid) override;

    int privacyPreflight(std::string_view service) override;
    void privacyRequest(std::string_view service, std::function<void(bool)> completion) override;
};

/// The simulated hardware's back end, which serves the hardware layer unless another is installed.
SimulatedBackend& simulatedBackend();

}  // namespace fw
