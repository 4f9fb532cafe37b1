// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "App/PatchRuntime/DriverStatus.hpp"
#include "App/EffectEditors/AUEditor.hpp"
#include "App/HardwareControl/MonitorVolume.hpp"
#include "App/PatchRuntime/GraphStore.hpp"
#include "App/Support/GraphStoreInternals.hpp"
#include "App/Shell/AppSoundFeedback.hpp"
#include "AudioEngine/AudioUnitNode.hpp"
#include "FerrowaveCore/AirPlay/AirPlayDiscovery.hpp"
#include "FerrowaveCore/Devices/AggregateDevice.hpp"
#include "FerrowaveCore/Devices/AudioDevice.hpp"
#include "FerrowaveCore/Devices/DriverProbe.hpp"
#include "Foundation/VirtualTime.hpp"
#include "Support/AudioUnits/GainUnit.hpp"
#include "Support/HAL/SimulatedHardwareFixture.hpp"
#include "Support/Logging/LogCapture.hpp"

namespace fw::test {

/// The driver in whatever state a test needs.
class FakeDriverInstall final : public DriverStatus {
public:
    State state = State::running;
    State currentState() const override { return state; }
};

/// Remembers every sound it was asked to play.
class RecordingSoundFeedback final : public AppSoundFeedback {
public:
    std::vector<Event> played;
    void play(Event event) override { played.push_back(event); }
};

/// Knows the receivers a test resolves; never browses.
class FakeAirPlayDiscovery final : public AirPlayDiscovery {
public:
    void resolve(const std::string& deviceID, const AirPlaySinkFeeder::Endpoint& address) {
        std::lock_guard lock(mutex_);
        endpoints_[deviceID] = Endpoint{{deviceID, deviceID}, address.host, address.port};
    }
    /// The receiver is no longer listed.
    void forget(const std::string& deviceID) {
        std::lock_guard lock(mutex_);
        endpoints_.erase(deviceID);
    }
    std::optional<Endpoint> endpoint(const std::string& deviceID) const override {
        std::lock_guard lock(mutex_);
        const auto found = endpoints_.find(deviceID);
        if (found == endpoints_.end()) return std::nullopt;
        return found->second;
    }

private:
    mutable std::mutex mutex_;
    std::map<std::string, Endpoint> endpoints_;
};

/// Remembers every unit whose editor windows it was asked to close.
class RecordingEditors final : public AUEditor {
public:
    std::vector<std::shared_ptr<AudioUnitNode>> closed;
    void close(const std::vector<std::shared_ptr<AudioUnitNode>>& units) override {
        closed.insert(closed.end(), units.begin(), units.end());
    }
};

/// Monitors a test names, answering reads with the volume it gives them; remembers every write and
/// reports what a test says the monitors measured, as the service does from its queue.
class FakeMonitorVolume final : public MonitorVolume {
public:
    bool available = true;
    /// Display identifier by the name of the audio device the monitor plays.
    std::map<std::string, std::string> displays;
    /// What a read of a display answers; a display not listed does not answer.
    std::map<std::string, float> volumes;
    std::vector<std::pair<std::string, float>> writes;
    int searchesForgotten = 0;

    bool isAvailable() const override { return available; }
    std::optional<std::string> displayUUID(const std::string& deviceName) override {
        const auto found = displays.find(deviceName);
        if (found == displays.end()) return std::nullopt;
        return found->second;
    }
    void readVolume(const std::string& displayUUID,
                    std::function<void(std::optional<float>)> completion) override {
        const auto found = volumes.find(displayUUID);
        completion(found == volumes.end() ? std::nullopt : std::optional(found->second));
    }
    void setVolume(const std::string& displayUUID, float volume) override {
        writes.emplace_back(displayUUID, volume);
    }
    void forgetMonitors() override { ++searchesForgotten; }

    void measured(const std::string& displayUUID, float volume) { reportMeasured(displayUUID, volume); }
    void unreachable(const std::string& displayUUID) { reportUnreachable(displayUUID); }
};

/// Patch stores on the simulated hardware under virtual time, with the driver installed and loaded,
/// fake services, and the steps the device store would take around a store (publishing its virtual
/// device, refreshing its device lists, starting it).
class GraphStoreTest : public SimulatedHardwareTest {
protected:
    using Kind = PatchEndpoint::Kind;

    GraphStoreTest() { hardware.installDriver(); }

    GraphStoreServices services() { return {driver, sounds, airPlay, editors, monitors}; }

    std::unique_ptr<GraphStore> makeStore(const PatchConfig& config) {
        return std::make_unique<GraphStore>(config, services());
    }
    std::unique_ptr<GraphStore> makeStore(std::string name, bool seedDefaults = false) {
        return std::make_unique<GraphStore>(std::move(name), seedDefaults, services());
    }

    /// The driver publishes the patch's own virtual device, as after the device store's list sync.
    void publishOwnDevice(const GraphStore& store) {
        published_.push_back(PlistDictionary{{"uid", store.ownDeviceUID()}, {"name", store.name()}});
        DriverProbe::setConfig({{"devices", published_}});
    }

    /// The device lists a device refresh shows: every device with inputs, with outputs, without the
    /// program's private aggregates.
    static void showDevices(GraphStore& store) {
        std::vector<AudioDevice> inputs, outputs;
        for (const auto& device : AudioDeviceLister::allDevices()) {
            if (device.uid.starts_with(AggregateDevice::uidPrefix)) continue;
            if (device.isInput()) inputs.push_back(device);
            if (device.isOutput()) outputs.push_back(device);
        }
        test::internals(store).setInputs(std::move(inputs));
        test::internals(store).setOutputs(std::move(outputs));
    }

    /// Starts the patch as the device store does, and lets the matrix mixer load, the fade-in end and
    /// the meters' window fill with what follows.
    static void start(GraphStore& store, const std::string& reason = "Start") {
        store.rebuild(reason);
        VirtualTime::advance(std::chrono::milliseconds(400));
    }

    /// A running engine fades out before a rebuild or a stop lets it go, and a rebuild's new engine
    /// starts after that: at the fixture's I/O buffer of 256 frames, within 15 ms.
    static void letFadeOutPlay() { VirtualTime::advance(std::chrono::milliseconds(15)); }

    /// Root mean square of the last 0.1 s an output channel played.
    float level(std::string_view uid, std::uint32_t channel) {
        return hardware.outputLevel(uid, channel, 4800);
    }

    /// The reasons of the rebuilds of the patch `name` logged since the log was last cleared.
    std::vector<std::string> rebuildReasons(const std::string& name = "P") const {
        const std::string prefix = "rebuild[" + name + "] ← ";
        std::vector<std::string> reasons;
        for (const auto& message : log.messages(FWLog::Category::graph))
            if (message.starts_with(prefix)) reasons.push_back(message.substr(prefix.size()));
        return reasons;
    }

    static PatchEndpoint device(std::string uid) { return PatchEndpoint{.uid = std::move(uid)}; }
    static PatchEndpoint program(std::string uid) {
        return PatchEndpoint{.uid = std::move(uid), .kind = Kind::app};
    }

    /// A slot whose unit has loaded: a plain gain.
    static FilterSlot gainSlot(float gain) {
        return FilterSlot{.descriptor = {.name = "Gain"},
                          .unit = std::make_shared<AudioUnitNode>(std::make_shared<GainUnit>(gain))};
    }

    FakeDriverInstall driver;
    RecordingSoundFeedback sounds;
    FakeAirPlayDiscovery airPlay;
    RecordingEditors editors;
    FakeMonitorVolume monitors;
    LogCapture log;

private:
    PlistArray published_;
};

}  // namespace fw::test
