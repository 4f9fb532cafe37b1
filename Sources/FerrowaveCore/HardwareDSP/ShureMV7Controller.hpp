// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "FerrowaveCore/HardwareDSP/HIDReportTransporting.hpp"
#include "FerrowaveCore/HardwareDSP/HardwareDSPModel.hpp"
#include "FerrowaveCore/HardwareDSP/MV7State.hpp"
#include "FerrowaveCore/HardwareDSP/MV7StateMachine.hpp"
#include "Foundation/TaskHandle.hpp"
#include "Foundation/Time.hpp"
#include "Foundation/UUID.hpp"

namespace fw {

/// The DSP controller of one MV7 microphone. It drives the microphone's HID transport and text
/// protocol: finds the device, authenticates, fetches every value (retrying twice, 5 s apart, before the
/// link fails), mirrors what the device reports, and writes settings one paced command at a time, each
/// shown as pending until the device confirms it (a read-back after one silent second, an error after
/// the next). Observers learn of every change.
///
/// Every delayed task holds the controller weakly and carries the connection generation and transport
/// run it was started for, so late work ends without effect. Made with std::make_shared.
/// Thread: main queue for every member; the transport's events hop there.
class ShureMV7Controller : public std::enable_shared_from_this<ShureMV7Controller> {
public:
    using Observer = std::function<void()>;
    using ParameterStates = std::map<DSPParameterID, DSPParameterState>;

    static constexpr const char* adapterID = "shure.mv7";

    ShureMV7Controller(std::shared_ptr<HIDReportTransporting> transport, Duration connectionTimeout,
                       Duration writeConfirmationTimeout);
    ~ShureMV7Controller();
    ShureMV7Controller(const ShureMV7Controller&) = delete;
    ShureMV7Controller& operator=(const ShureMV7Controller&) = delete;

    /// The MV7's ten parameters, in the order they are listed and shown.
    static const std::vector<DSPParameterDescriptor>& parameterDescriptors();

    /// The device's mirrored state with the pending writes laid over it.
    const MV7State& state() const noexcept { return state_; }
    const DSPLinkState& linkState() const noexcept { return linkState_; }
    const std::optional<DSPDeviceIdentity>& deviceIdentity() const noexcept { return deviceIdentity_; }
    /// Raised on every match, removal and disconnect().
    std::uint64_t connectionGeneration() const noexcept { return connectionGeneration_; }
    DSPStatusSnapshot statusSnapshot() const;
    /// One entry per parameter with a value (all but the identify action): the confirmed value, the
    /// pending one and the last write error.
    ParameterStates parameterStates() const;

    /// Registers `observer` under a new id; it is called, without arguments, after every change.
    UUID observe(Observer observer);
    /// Forgets the observer; an id not registered changes nothing.
    void removeObserver(const UUID& id);

    /// Starts a transport run: the link shows `discovering` and the observers are told. While a run is
    /// going, does nothing (a reconnect is disconnect() then connect()). Always true.
    bool connect();
    /// Ends the transport run, drops every write under way and forgets the device.
    void disconnect();
    bool isTransportStarted() const noexcept { return transportStarted_; }

    // --- Writes: each shows its value as pending at once and goes out paced, confirmed by the device.

    void setInputGain(double dB);
    void setInputMuted(bool muted);
    void setMonitorVolume(double dB);
    void setMonitorMuted(bool muted);
    /// 0 (only the microphone) … 1 (only playback).
    void setMonitorMix(double fraction);
    /// 0 (off) … 3 (heavy).
    void setCompressor(int level);
    void setLimiter(bool on);
    void setEQ(bool highPass, bool presence);
    /// Manual gain on, automatic levelling off.
    void setManualMode(bool manual);
    /// Makes the microphone signal itself; sent at once, never confirmed.
    void identify();

    /// The control API's setter: a boolean, continuous or choice value of a parameter that takes it.
    /// False, and nothing changes, for any other combination; ranges are held by the typed setters.
    bool setParameter(const DSPParameterID& parameter, const DSPValue& value);
    /// "standard.identify" identifies the device; false for any other id.
    bool triggerAction(const DSPParameterID& parameter);

private:
    struct ParameterWrite {
        std::string command;
        DSPValue value;
        std::uint64_t sequence = 0;
    };

    // Connection
    void handle(HIDReportTransportEvent event);
    void handleMatched(const HIDDeviceDescriptor& descriptor);
    void handleReport(const std::vector<std::uint8_t>& bytes);
    void handleRemoved(const DSPDeviceIdentity& identity);
    void handleFailed(const DSPTransportFailure& failure);
    void send(const std::string& command);
    void sendBatch(std::vector<std::string> commands);
    void scheduleBatchStep(TaskHandle batch, std::vector<std::string> commands, std::size_t next);
    void scheduleConnectionTimeout(std::uint64_t generation);
    void connectionTimedOut(std::uint64_t generation);
    void failMachine(std::string reason);
    void cancelConnectionWork();
    void publishMachineState(bool force);
    void notifyObservers() const;

    // Writes
    void queueParameterWrite(std::string command, const DSPParameterID& parameter, DSPValue pending);
    void queueParameterWrite(const MV7StateMachine::Write& write, const DSPParameterID& parameter);
    void drainParameterWritesIfNeeded();
    void scheduleDrainStep(TaskHandle task, std::uint64_t epoch, std::uint64_t generation);
    std::optional<DSPParameterID> nextWritableParameter() const;
    void scheduleParameterTimeout(const DSPParameterID& parameter, std::uint64_t sequence, bool awaitingReadback);
    void parameterTimedOut(const DSPParameterID& parameter, std::uint64_t sequence, bool awaitingReadback);
    void confirmParameter(const DSPParameterID& parameter);
    void completeParameterWrite(const DSPParameterID& parameter, const DSPValue& confirmed);
    void failParameterWrite(const DSPParameterID& parameter, const std::string& error);
    void cancelParameterWork();
    std::optional<DSPValue> confirmedValue(const DSPParameterID& parameter) const;
    MV7State displayState() const;

    std::weak_ptr<ShureMV7Controller> weakSelf() { return weak_from_this(); }

    MV7State state_;
    DSPLinkState linkState_;
    std::optional<DSPDeviceIdentity> deviceIdentity_;
    std::uint64_t connectionGeneration_ = 0;
    std::map<UUID, Observer> stateObservers_;
    std::shared_ptr<HIDReportTransporting> transport_;
    MV7StateMachine machine_;
    bool transportStarted_ = false;
    std::uint64_t transportEpoch_ = 0;
    TaskHandle syncTimeoutTask_;
    TaskHandle commandBatchTask_;
    int syncRetryCount_ = 0;

    std::map<DSPParameterID, DSPValue> pendingValues_;
    std::map<DSPParameterID, std::string> parameterErrors_;
    std::map<DSPParameterID, ParameterWrite> queuedParameterWrites_;
    std::vector<DSPParameterID> queuedParameterOrder_;
    std::map<DSPParameterID, ParameterWrite> inFlightParameterWrites_;
    TaskHandle parameterWriteTask_;
    std::map<DSPParameterID, std::uint64_t> parameterWriteSequences_;
    std::map<DSPParameterID, TaskHandle> parameterTimeoutTasks_;
    std::set<DSPParameterID> readbackRequested_;

    Duration connectionTimeout_;
    Duration writeConfirmationTimeout_;
};

}  // namespace fw
