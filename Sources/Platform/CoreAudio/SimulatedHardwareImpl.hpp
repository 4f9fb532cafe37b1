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
#include <vector>

#include "CoreAudio/HAL.hpp"
#include "CoreAudio/SimulatedHardware.hpp"

namespace fw {

struct SimObject {
    enum class Kind { device, plugIn };
    AudioObjectID id = 0;
    Kind kind;

    explicit SimObject(Kind k) : kind(k) {}
    virtual ~SimObject() = default;
};

struct SimDevice : SimObject {
    enum class Role { hardware, driverDevice, driverClock };

    SimDevice() : SimObject(Kind::device) {}

    Role role = Role::hardware;
    std::string uid;
    std::string name;
    std::uint32_t transport = HALTransport::builtIn;
    StreamConfiguration inputStreams;
    StreamConfiguration outputStreams;
    double sampleRate = 48000;
    std::vector<AudioValueRange> sampleRateRanges;
    bool sampleRateSettable = true;
    std::map<std::uint32_t, SimulatedControl> inputVolume;
    std::map<std::uint32_t, SimulatedControl> outputVolume;
    std::optional<SimulatedControl> inputMute;
    std::optional<SimulatedControl> outputMute;
    std::map<std::uint32_t, SimulatedControl> playThru;
    std::uint32_t bufferFrameSize = 512;
    bool bufferFrameSizeSettable = true;
    bool runningElsewhere = false;

    std::map<std::uint32_t, SimulatedControl>* volumes(std::uint32_t scope);
    std::optional<SimulatedControl>* muteControl(std::uint32_t scope);
    const StreamConfiguration* streams(std::uint32_t scope) const;
};

struct SimPlugIn : SimObject {
    SimPlugIn() : SimObject(Kind::plugIn) {}

    std::optional<std::string> version;
    PlistValue configuration{PlistDictionary{{"devices", PlistArray{}}}};
};

struct ListenerRegistration {
    AudioObjectID object;
    AudioObjectPropertyAddress address;
    DispatchQueue* queue;
    HAL::PropertyListener listener;
    std::shared_ptr<std::atomic<bool>> active;
};

struct SimulatedHardware::Impl {
    // Recursive: a change may publish devices, which changes the device list, within one call.
    std::recursive_mutex mutex;
    int transactionDepth = 0;

    AudioObjectID nextObjectID = 2;
    std::map<AudioObjectID, std::unique_ptr<SimObject>> objects;
    std::vector<AudioObjectID> deviceOrder;
    AudioObjectID defaultOutput = kAudioObjectUnknown;
    AudioObjectID defaultInput = kAudioObjectUnknown;
    AudioObjectID defaultSystemOutput = kAudioObjectUnknown;
    AudioObjectID driverPlugIn = kAudioObjectUnknown;

    std::map<std::pair<AudioObjectID, AudioObjectPropertyAddress>, PropertyFault> faults;
    std::vector<ListenerRegistration> listeners;
    std::vector<PropertyWrite> writeLog;
    std::vector<std::pair<AudioObjectID, AudioObjectPropertyAddress>> pendingChanges;

    /// Holds the state lock for one call of the hardware layer; notifications of the changes made
    /// during the outermost transaction are posted when it ends.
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
};

}  // namespace fw
