// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

// The simulated hardware's state. Included only by the hardware layer's own sources.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "CoreAudio/HAL.hpp"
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
struct SimSink {
    static constexpr double kSeconds = 4.0;

    std::int64_t horizon = 0;  // frames before this have been made room for
    std::int64_t capacity = 0;
    std::vector<std::vector<float>> channels;

    void prepare(std::uint32_t channelCount, double sampleRate);
    /// Adds `frames` samples read from src[0], src[stride], … to `channel` from `position` on.
    void add(std::uint32_t channel, std::int64_t position, const float* src, std::size_t stride, std::uint32_t frames);
    float at(std::uint32_t channel, std::int64_t position) const;
};

struct SimIOProc {
    AudioDeviceIOProcID id = 0;
    HAL::AudioDeviceIOBlock block;
    bool started = false;
    std::vector<bool> inputStreamOn;  // empty: every stream on
    std::vector<AudioBuffer> inputView;
    std::vector<float> outputSamples;
    std::vector<AudioBuffer> outputBuffers;
};

/// Drives one running device's I/O cycles: under virtual time as scheduled work, otherwise on a thread
/// of its own with absolute deadlines.
struct SimDeviceRunner {
    std::uint64_t generation = 0;
    TaskHandle nextCycle;
    std::thread thread;
    std::atomic<bool> stopRequested{false};
};

/// A device of the simulated system: what it is made of (its description) and what it is doing.
struct SimDevice : SimObject, SimulatedDeviceSpec {
    enum class Role { hardware, driverDevice, driverClock, aggregate };

    SimDevice() : SimObject(Kind::device) {}

    Role role = Role::hardware;
    bool runningElsewhere = false;

    std::uint32_t inputChannelCount() const noexcept;
    std::uint32_t outputChannelCount() const noexcept;

    // Aggregates
    PlistDictionary description;
    std::vector<std::string> subDeviceUIDs;
    std::string masterUID;
    std::vector<std::string> tapUIDs;
    bool stacked = false;

    // Sound
    std::vector<Signal> inputSignals;  // per input channel
    SimSink sink;

    // I/O
    std::vector<std::shared_ptr<SimIOProc>> procs;
    std::unique_ptr<SimDeviceRunner> runner;
    std::int64_t nextSampleTime = 0;
    bool wasRunningSomewhere = false;
    std::vector<float> inputSamples;
    std::vector<AudioBuffer> inputBuffers;
    std::vector<float> outputMix;
    std::vector<float> tapScratch;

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

struct ListenerRegistration {
    AudioObjectID object;
    AudioObjectPropertyAddress address;
    DispatchQueue* queue;
    HAL::PropertyListener listener;
    std::shared_ptr<std::atomic<bool>> active;
};

/// One stream of a device's I/O as the cycle assembles it: channels of a (sub-)device, or a tap.
struct SimStream {
    SimDevice* device = nullptr;  // the device whose channels these are
    std::uint32_t firstChannel = 0;
    std::uint32_t channels = 0;
    SimTap* tap = nullptr;  // or the tap that fills this stereo stream
    std::string tapUID;
};

struct SimulatedHardware::Impl {
    // Recursive: a change may publish devices, which changes the device list, within one call.
    std::recursive_mutex mutex;
    int transactionDepth = 0;

    MonoTime epoch{};
    AudioObjectID nextObjectID = 2;
    AudioDeviceIOProcID nextProcID = 1;
    std::uint64_t nextRunnerGeneration = 1;
    std::map<AudioObjectID, std::unique_ptr<SimObject>> objects;
    std::vector<AudioObjectID> deviceOrder;
    std::vector<AudioObjectID> processOrder;
    AudioObjectID defaultOutput = kAudioObjectUnknown;
    AudioObjectID defaultInput = kAudioObjectUnknown;
    AudioObjectID defaultSystemOutput = kAudioObjectUnknown;
    AudioObjectID driverPlugIn = kAudioObjectUnknown;
    SimulatedHardware::Permission permission = SimulatedHardware::Permission::authorized;

    std::map<std::pair<AudioObjectID, AudioObjectPropertyAddress>, PropertyFault> faults;
    std::optional<OSStatus> nextAggregateFailure, nextTapFailure, nextIOProcFailure, nextStartFailure;
    SimulatedHardware::Counters counters;
    std::vector<ListenerRegistration> listeners;
    std::vector<PropertyWrite> writeLog;
    std::vector<std::pair<AudioObjectID, AudioObjectPropertyAddress>> pendingChanges;
    std::vector<std::unique_ptr<SimDeviceRunner>> retiredRunners;

    /// Holds the state lock for one call of the hardware layer. When the outermost transaction ends it
    /// starts and stops device cycles as the changes require, posts the notifications, and joins the
    /// threads of stopped devices after letting go of the lock.
    class Transaction {
    public:
        explicit Transaction(Impl& impl);
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;

    private:
        Impl& impl_;
        std::unique_lock<std::recursive_mutex> lock_;
    };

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
    void postNotifications();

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

    // Streams (SimulatedHardware.Aggregates.cpp)
    std::vector<SimStream> inputLayout(SimDevice& device);
    std::vector<SimStream> outputLayout(SimDevice& device);
    StreamConfiguration streamConfiguration(SimDevice& device, std::uint32_t scope);
    double deviceRate(SimDevice& device);
    bool isRunningSomewhere(SimDevice& device);

    // Programs (SimulatedHardware.Processes.cpp)
    bool isMutedByTap(const SimProcess& process);
    SimDevice* outputDeviceOf(const SimProcess& process);
    void renderTap(SimTap& tap, std::int64_t position, std::uint32_t frames, double rate, float* stereo);

    // I/O (SimulatedHardware.IO.cpp)
    std::int64_t positionNow(SimDevice& device);
    bool shouldRun(SimDevice& device);
    void updateRunningDevices();
    void startRunner(SimDevice& device);
    void stopRunner(SimDevice& device);
    void scheduleVirtualCycle(SimDevice& device);
    void runCycle(SimDevice& device);
    void joinRetiredRunners();
    std::int64_t mapPosition(std::int64_t position, double fromRate, double toRate) const;
};

}  // namespace fw
