// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "CoreAudio/HAL.hpp"
#include "FerrowaveCore/AirPlay/AirPlayClockShare.hpp"
#include "FerrowaveCore/AirPlay/AirPlaySinkFeeder.hpp"
#include "FerrowaveCore/Engine/EngineTuning.hpp"
#include "FerrowaveCore/Engine/InputBridge.hpp"
#include "FerrowaveCore/Engine/MatrixRoute.hpp"
#include "FerrowaveCore/Engine/MeterBuffer.hpp"
#include "Foundation/Time.hpp"

namespace fw {

class AggregateDevice;
class AudioEngine;
class AudioMixerNode;
class AudioNode;
class PCMBuffer;
struct AudioTimeStamp;
class AudioUnitNode;
class ProcessTap;
class SinkDuckApplier;
struct AudioUnitDescriptor;

/// The running audio of one patch: a private output aggregate of the patch's hardware outputs, the
/// input bridge that captures every source into per-bus rings, and an audio-engine graph —
/// source node of bus i → bus mixer i → the effects of chain i → the sum mixer (→ main mixer), or
/// → input bus i of the matrix mixer (→ master mixer) — playing through the output unit into the
/// aggregate, with a tap for the output meter and the AirPlay feeders. Built and started once; live
/// edits go through the setters; stop() makes it quiet and detached.
///
/// The owner stops a started engine before letting it go; if it does not, the destructor does.
/// Thread: main queue for every member.
class PatchEngine {
public:
    struct EchoReferenceConfig {
        std::string micUID;
        std::string outputUID;
        friend bool operator==(const EchoReferenceConfig&, const EchoReferenceConfig&) = default;
    };

    using Unit = std::shared_ptr<AudioUnitNode>;
    using Taps = std::vector<std::shared_ptr<ProcessTap>>;

    struct AirPlayDiagnostics {
        float peak = 0;
        std::optional<double> sinceSound;
        std::int64_t buffered = 0;
    };

    /// Stores the topology; nothing is attached or started. An empty `busChains` is one bus without
    /// effects; `outputChannelCounts` is padded with 2 to one per output and clamped to 2…16.
    PatchEngine(std::vector<std::string> inputUIDs, std::vector<std::string> outputUIDs, Taps taps,
                std::vector<std::vector<Unit>> busChains, std::vector<int> busAssignment, Unit matrixUnit,
                std::optional<std::vector<MatrixRoute>> matrixRoutes, std::optional<std::vector<int>> outputChannelCounts,
                std::set<std::string> excludedInputUIDs);
    /// One bus whose chain is `effects`, every source on it, no matrix, stereo outputs.
    PatchEngine(std::vector<std::string> inputUIDs, std::vector<std::string> outputUIDs, Taps taps,
                std::vector<Unit> effects);
    PatchEngine(std::vector<std::string> inputUIDs, const std::string& outputUID, std::vector<Unit> effects);
    PatchEngine(const std::string& inputUID, const std::string& outputUID, std::vector<Unit> effects);
    ~PatchEngine();
    PatchEngine(const PatchEngine&) = delete;
    PatchEngine& operator=(const PatchEngine&) = delete;

    /// Instantiates `effects` one after the other; the first failure is delivered and the units made so
    /// far are dropped. The completion runs on the main queue.
    static void make(const std::string& inputUID, const std::string& outputUID,
                     const std::vector<AudioUnitDescriptor>& effects,
                     std::function<void(std::unique_ptr<PatchEngine>, std::exception_ptr)> completion);
    /// The platform's matrix mixer, instantiated in process; delivered on the main queue.
    static void makeMatrixMixer(std::function<void(Unit, std::exception_ptr)> completion);

    // --- Set before start() ---------------------------------------------------------------------------
    std::optional<EchoReferenceConfig> echoReference;
    /// Device id → the receiver's address, or nothing.
    std::function<std::optional<AirPlaySinkFeeder::Endpoint>(const std::string& deviceID)> airPlayResolver;
    EngineTuning tuning;
    /// The programs the patch takes through taps (bundle identifiers): where the hardware layer can, one
    /// that starts while the engine runs is held off its own output until its tap takes it.
    std::vector<std::string> awaitedPrograms;
    /// Told (output uid, state) on the feeder's queue; may be changed at any time.
    void setOnAirPlayStateChange(std::function<void(const std::string&, AirPlaySinkFeeder::State)> callback);
    /// Told while running, on the main queue, when the hardware layer made the engine's I/O anew because
    /// the sound server scheduled it without running it.
    std::function<void()> onIORecovered;

    /// Builds and starts everything. Throws AggregateDeviceError, PatchEngineError and the bridge's errors.
    void start();
    /// Quiet and detached afterwards; the live settings, chains, taps and routes stay. Whatever still
    /// sounds is cut: fadeOut() first, or retire(), for a stop that is not heard.
    void stop();
    /// Ramps every output down to silence over a few milliseconds from the next I/O cycle on; the engine
    /// then plays silence until it stops. It no longer defends its output device.
    void fadeOut();
    /// The fade and a cycle of silence after it have played, or nothing plays.
    bool hasFadedOut() const;
    /// Fades `engine` out, and stops and releases it once the fade and a cycle of silence have played —
    /// at the latest two I/O cycles plus 20 ms after the call, for devices that no longer play — then
    /// calls `done` with the time the stop took and the time the release took. Never waits: the rest
    /// happens in main-queue tasks that own the engine. One with nothing to fade is stopped before
    /// retire() returns.
    static void retire(std::unique_ptr<PatchEngine> engine, std::function<void(Duration stop, Duration release)> done);
    /// Stops every retired engine still fading out now, cutting what it still plays: for the program's
    /// end, after which no main-queue task runs any more.
    static void finishRetirements();

    // --- Live settings (stored, and forwarded while there is something to forward to) -------------------
    // A gain or volume that is not a number is taken as 0.
    const std::vector<float>& sourceGains() const noexcept { return sourceGains_; }
    void setSourceGains(std::vector<float> gains);
    const std::vector<InputBridge::DuckSetting>& sourceDucks() const noexcept { return sourceDucks_; }
    void setSourceDucks(std::vector<InputBridge::DuckSetting> ducks);
    const std::vector<std::uint64_t>& sinkDuckMasks() const noexcept { return sinkDuckMasks_; }
    void setSinkDuckMasks(std::vector<std::uint64_t> masks);
    const std::vector<InputBridge::AGCSetting>& sourceAGC() const noexcept { return sourceAGC_; }
    void setSourceAGC(std::vector<InputBridge::AGCSetting> settings);
    float outputVolume() const noexcept { return outputVolume_; }
    void setOutputVolume(float volume);
    bool isBypassed() const noexcept { return isBypassed_; }
    void setIsBypassed(bool bypassed);

    /// Stores the routes; applied at once while running with a matrix, else at the next start. A route to
    /// a pair beyond its output's channels, whatever its number, plays nothing.
    void applyMatrixRoutes(std::vector<MatrixRoute> routes);
    /// Takes one effect out of a running chain and closes the gap; false when not running or not found.
    bool removeChainUnit(const Unit& unit);
    /// Logs, once for each effect of the running chains, that its render went non-finite and was silenced
    /// with its state reset (the effect counts that on the render thread). Thread: main queue.
    void reportSilencedUnits();
    /// Hands the running bridge new taps of the same count; false otherwise (the caller rebuilds).
    bool replaceTaps(Taps taps);

    // --- Reads ----------------------------------------------------------------------------------------
    bool isRunning() const noexcept { return isRunning_; }
    const std::vector<Unit>& effectUnits() const noexcept { return effects_; }
    std::vector<float> inputLevels() const;
    std::vector<float> tapLevels() const;
    float inputLevel() const;
    std::vector<float> outputLevels() const;
    std::vector<float> outputLevelsAll() const;
    float outputLevel() const;
    const std::string& diagnostics() const noexcept { return diagnostics_; }
    std::string liveDiagnostics() const;
    std::int64_t captureCallCount() const;
    std::optional<InputBridge::RingProgress> ringProgress() const;
    const std::optional<std::string>& activeEchoMicUID() const noexcept { return activeEchoMicUID_; }
    const std::vector<int>& outputChannelCounts() const noexcept { return outputChannelCounts_; }
    /// The crosspoints last given, applied while running with a matrix.
    const std::optional<std::vector<MatrixRoute>>& matrixRoutes() const noexcept { return matrixRoutes_; }
    /// The engine's graph (for the runtime's inspection and tests).
    AudioEngine& audioEngine() noexcept { return *engine_; }
    const InputBridge* bridge() const noexcept { return bridge_.get(); }

    // --- AirPlay outputs --------------------------------------------------------------------------------
    std::optional<AirPlaySinkFeeder::State> airPlayState(const std::string& uid) const;
    void setAirPlayVolume(const std::string& uid, double dB);
    std::optional<AirPlayPacketSource::Stats> airPlayStats(const std::string& uid) const;
    void airPlayRetry(const std::string& uid);
    std::optional<AirPlayDiagnostics> airPlayDiagnostics(const std::string& uid) const;
    const std::vector<std::shared_ptr<AirPlaySinkFeeder>>& airPlayFeeders() const noexcept { return airPlayFeeders_; }

    /// The AirPlay feeders of an engine, with their shared clock, passed on to the patch's next engine so
    /// that a rebuild does not end their sessions.
    struct AirPlayHandover {
        std::vector<std::shared_ptr<AirPlaySinkFeeder>> feeders;
        std::shared_ptr<AirPlayClockShare> clockShare;
    };
    /// Gives up this engine's feeders: its tap feeds them until it stops, and its stop leaves them
    /// running. Thread: main queue.
    AirPlayHandover handOverAirPlayFeeders();
    /// Before start(): the feeders of the engine before, of which start() carries on each whose output
    /// it has at the same channels, on their clock; it stops the others. Thread: main queue.
    void takeOverAirPlayFeeders(AirPlayHandover handover);

private:
    struct Alive {};

    std::vector<int> targetOffsets() const;
    std::shared_ptr<AudioNode> chainEnd(std::size_t bus) const;
    void connectToMix(const std::shared_ptr<AudioNode>& node, std::size_t bus);
    void setEngineDevice(AudioObjectID device);
    void applyOutputChannelMap();
    void configureMatrix();
    void applyCrosspoints();
    void removeSinkDuckNotify();
    void makeAirPlayFeeders();
    /// The output tap's block while there are AirPlay feeders: the meter, and every feeder fed.
    std::function<void(PCMBuffer&, const AudioTimeStamp&)> airPlayTap() const;
    AirPlaySinkFeeder* feeder(const std::string& uid) const;
    void reassertEngineDevice();
    void listenForIORecovery();
    void ioRecoveriesChanged();
    /// Also lets go of the I/O recovery listener.
    void removeDeviceListener();
    void detachEverything();
    void cleanUpFailedStart();

    std::unique_ptr<AudioEngine> engine_;
    std::unique_ptr<AggregateDevice> aggregate_;
    std::vector<Unit> effects_;
    std::set<const AudioUnitNode*> silencedReported_;  // effects of this run whose silencing was logged
    std::vector<std::vector<Unit>> liveChains_;
    std::vector<std::shared_ptr<AudioMixerNode>> busMixers_;
    std::vector<std::uint32_t> sumMixerBuses_;  // without a matrix: the sum mixer's input bus of each chain
    std::shared_ptr<AudioMixerNode> sumMixer_;
    Unit matrixUnit_;
    std::shared_ptr<AudioMixerNode> masterMixer_;
    std::shared_ptr<MeterBuffer> outputMeter_;
    std::optional<std::string> engineClockUID_;
    std::vector<std::shared_ptr<AirPlaySinkFeeder>> airPlayFeeders_;
    std::shared_ptr<AirPlayClockShare> airPlayClockShare_ = std::make_shared<AirPlayClockShare>(11025);
    std::mutex airPlayCallbackMutex_;
    std::function<void(const std::string&, AirPlaySinkFeeder::State)> onAirPlayStateChange_;
    AirPlayHandover takenOver_;
    /// Feeders of the engine before go on here: the start of this engine's output joins their audio.
    bool airPlayCarriedOver_ = false;

    std::vector<std::string> inputUIDs_;
    std::vector<std::string> outputUIDs_;
    Taps taps_;
    std::unique_ptr<InputBridge> bridge_;
    std::vector<std::vector<Unit>> busChains_;
    std::vector<int> busAssignment_;
    bool isRunning_ = false;
    std::vector<float> sourceGains_;
    std::vector<InputBridge::DuckSetting> sourceDucks_;
    std::vector<std::uint64_t> sinkDuckMasks_;
    std::unique_ptr<SinkDuckApplier> sinkDuckApplier_;
    std::vector<InputBridge::AGCSetting> sourceAGC_;
    float outputVolume_ = 1.0f;
    std::string diagnostics_;
    bool isStarted_ = false;
    std::set<std::string> excludedInputUIDs_;
    std::shared_ptr<ProcessTap> echoTap_;
    std::optional<std::string> activeEchoMicUID_;
    std::optional<std::vector<MatrixRoute>> matrixRoutes_;
    std::vector<int> outputChannelCounts_;
    bool isBypassed_ = false;

    Duration ioCycle_{};  // the output aggregate's I/O cycle
    bool fadingOut_ = false;

    std::optional<std::uint64_t> deviceListener_;
    HAL::PropertyListener ioRecoveryListener_;
    std::vector<AudioObjectID> ioRecoveryDevices_;
    std::uint32_t ioRecoveriesSeen_ = 0;
    bool outputTapInstalled_ = false;
    std::shared_ptr<Alive> alive_ = std::make_shared<Alive>();
};

}  // namespace fw
