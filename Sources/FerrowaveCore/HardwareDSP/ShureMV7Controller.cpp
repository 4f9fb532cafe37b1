// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/HardwareDSP/ShureMV7Controller.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "FerrowaveCore/HardwareDSP/ShureMV7Codec.hpp"
#include "FerrowaveCore/Logging/FWLog.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "Foundation/Localization.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;
using Phase = MV7StateMachine::Phase::Case;
using Link = DSPLinkState::Case;

// Keeps a microphone's link alive over HID. Transport events hop to the main queue and pass
// through handle() to one handler per kind; report lines feed the state machine, whose replies go
// back out as paced batches. Nearly every handler ends in publishMachineState(), which copies the
// machine's state into the published fields and tells observers of a difference. Two counters
// guard delayed work: the epoch tells transport runs apart, the generation tells device sessions
// apart within a run. Both are raised before new work is scheduled, so older tasks find a mismatch
// and stop.
constexpr auto hw = FWLog::Category::hw;
/// Commands of one batch go out this far apart; the device drops reports that come faster.
constexpr Duration commandPacing = 20ms;

// Maps the machine's phase to the link state shown outside. `discovering` has no phase of its own,
// so connect() sets it directly. A failed phase passes its reason along.
DSPLinkState linkStateOf(const MV7StateMachine::Phase& phase) {
    switch (phase.value) {
        case Phase::idle: return {Link::disconnected};
        case Phase::authenticating: return {Link::authenticating};
        case Phase::booting: return {Link::connecting};
        case Phase::fetching: return {Link::syncing};
        case Phase::ready: return {Link::ready};
        case Phase::failed: return DSPLinkState::failed(phase.reason);
    }
    // Reached only when the value is none of the listed cases.
    return {};
}

DSPParameterDescriptor row(const DSPParameterID& id, std::string_view name, DSPParameterKind kind,
                           std::string_view group) {
    return {id, localized(name), std::move(kind), localized(group), true};
}

// Copies a fixed list of names into the vector that a choice parameter takes.
std::vector<std::string> options(const auto& names) { return {names.begin(), names.end()}; }

}  // namespace

ShureMV7Controller::ShureMV7Controller(std::shared_ptr<HIDReportTransporting> transport, Duration connectionTimeout,
                                       Duration writeConfirmationTimeout)
    : transport_(std::move(transport)),
      connectionTimeout_(connectionTimeout),
      writeConfirmationTimeout_(writeConfirmationTimeout) {}

// Delayed tasks hold only weak pointers, so one that fires from here on fails its lock().
// Cancelling just ends them earlier.
ShureMV7Controller::~ShureMV7Controller() {
    cancelConnectionWork();
    cancelParameterWork();
    // The transport may outlive the controller; its device is not held for nobody.
    if (transportStarted_) transport_->stop();
}

const std::vector<DSPParameterDescriptor>& ShureMV7Controller::parameterDescriptors() {
    using namespace MV7Parameter;
    // Built on the first call and then kept, so labels stay in the language that localized() gave
    // at that moment. `identify` is written with its namespace because inside this class the bare
    // name finds the member function.
    static const std::vector<DSPParameterDescriptor> table = {
        row(inputGain, "Verstärkung", DSPParameterKind::continuous(0, 36, 0.5, "dB"), "Input"),
        row(inputMute, "Mikrofon stumm", DSPParameterKind::toggle(), "Input"),
        row(monitorVolume, "Kopfhörer", DSPParameterKind::continuous(-24, 0, 1, "dB"), "Monitoring"),
        row(monitorMute, "Kopfhörer stumm", DSPParameterKind::toggle(), "Monitoring"),
        row(monitorMix, "Monitormischung", DSPParameterKind::continuous(0, 1, 0.01), "Monitoring"),
        row(eqProfile, "EQ", DSPParameterKind::choice(options(eqOptions)), "Klang"),
        row(compressor, "Kompressor", DSPParameterKind::choice(options(compressorOptions)), "Dynamik"),
        row(limiter, "Limiter", DSPParameterKind::toggle(), "Dynamik"),
        row(autoLevel, "Auto-Pegel", DSPParameterKind::toggle(), "Input"),
        row(MV7Parameter::identify, "Identifizieren", DSPParameterKind::action(), "Gerät"),
    };
    return table;
}

// Reads the published fields, not the machine, so it agrees with what observers were last told.
// The device ID is empty while no device is matched.
DSPStatusSnapshot ShureMV7Controller::statusSnapshot() const {
    return DSPStatusSnapshot{.deviceID = deviceIdentity_,
                             .adapterID = adapterID,
                             .transportKind = DSPTransportKind::hid,
                             .linkState = linkState_,
                             .connectionGeneration = connectionGeneration_};
}

// The new observer is not called here, so a caller that needs the present state must read it
// itself.
UUID ShureMV7Controller::observe(Observer observer) {
    const UUID id = UUID::random();
    stateObservers_.emplace(id, std::move(observer));
    return id;
}

void ShureMV7Controller::removeObserver(const UUID& id) { stateObservers_.erase(id); }

// --- Transport run ------------------------------------------------------------------------------------

bool ShureMV7Controller::connect() {
    if (transportStarted_) return true;
    // Set before start(), because the event callback drops whatever arrives while the flag is
    // false.
    transportStarted_ = true;
    const std::uint64_t epoch = ++transportEpoch_;
    // Written past publishMachineState(), which would derive the link from the machine's phase and
    // could never give `discovering`. That is also why the observers are told by hand on the next
    // line.
    linkState_ = DSPLinkState{Link::discovering};
    notifyObservers();
    transport_->start([weak = weakSelf(), epoch](HIDReportTransportEvent event) {
        // The event is moved into the main-queue task, so members are touched on that queue alone.
        // The lambda is mutable because it moves the event on once more.
        DispatchQueue::main().async([weak, epoch, event = std::move(event)]() mutable {
            const auto self = weak.lock();
            // Events of a run that has ended (or of an older one) are dropped.
            if (!self || !self->transportStarted_ || self->transportEpoch_ != epoch) return;
            self->handle(std::move(event));
        });
    });
    return true;
}

void ShureMV7Controller::disconnect() {
    cancelConnectionWork();
    cancelParameterWork();
    ++connectionGeneration_;
    // Raised before stop(), so events still waiting in the main queue are dropped even if
    // connect() starts a new run before they are delivered.
    ++transportEpoch_;
    transport_->stop();
    transportStarted_ = false;
    deviceIdentity_.reset();
    pendingValues_.clear();
    parameterErrors_.clear();
    machine_ = MV7StateMachine{};
    publishMachineState(false);
}

// Each event type compiles to just its own branch; a type with no branch here would be ignored
// without a compile error.
void ShureMV7Controller::handle(HIDReportTransportEvent event) {
    std::visit(
        [this](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, HIDReportTransportEvent::Matched>) handleMatched(e.descriptor);
            if constexpr (std::is_same_v<E, HIDReportTransportEvent::Report>) handleReport(e.bytes);
            if constexpr (std::is_same_v<E, HIDReportTransportEvent::Removed>) handleRemoved(e.identity);
            if constexpr (std::is_same_v<E, HIDReportTransportEvent::Failed>) handleFailed(e.failure);
        },
        event.value);
}

void ShureMV7Controller::handleMatched(const HIDDeviceDescriptor& descriptor) {
    // Comes first because the batch and the timeout below capture this number. A second match
    // therefore also ends whatever was scheduled for the previous one.
    ++connectionGeneration_;
    commandBatchTask_.cancel();
    cancelParameterWork();
    syncRetryCount_ = 0;
    deviceIdentity_ = descriptor.identity;
    pendingValues_.clear();
    parameterErrors_.clear();
    const auto transition = machine_.begin();
    FWLog::info(hw, fmt::format("MV7 DSP gefunden · location={} usage={} reports={}/{}",
                                descriptor.identity.locationID.value_or(0), descriptor.primaryUsagePage,
                                descriptor.maxInputReportSize, descriptor.maxOutputReportSize));
    // Published before the first command goes out, so observers see the new phase before any reply
    // can change it.
    publishMachineState(false);
    sendBatch(transition.commands);
    scheduleConnectionTimeout(connectionGeneration_);
}

// One report may carry several lines. Each is handled in full, its confirmations and replies
// included, before the next, while observers are told at most once, at the end.
void ShureMV7Controller::handleReport(const std::vector<std::uint8_t>& bytes) {
    bool changed = false;
    for (const auto& line : ShureMV7Codec::lines(bytes)) {
        FWLog::debug(hw, "MV7 ← " + line);
        // A copy, because handle() changes the phase in place.
        const auto before = machine_.phase;
        const auto transition = machine_.handle(line);
        changed = changed || !transition.changedParameters.empty();
        for (const auto& parameter : transition.changedParameters) confirmParameter(parameter);
        // Progress short of ready earns a fresh count of retries and a fresh timeout.
        if (!(machine_.phase == before) && machine_.phase.value != Phase::ready) {
            syncRetryCount_ = 0;
            scheduleConnectionTimeout(connectionGeneration_);
        }
        sendBatch(transition.commands);
    }
    if (machine_.phase.value == Phase::ready) cancelConnectionWork();
    // `changed` forces the notice: when the device confirms a pending value, say a gain of 12
    // already on display, the displayed state stays equal although the parameter is no longer
    // pending.
    publishMachineState(changed);
}

void ShureMV7Controller::handleRemoved(const DSPDeviceIdentity& identity) {
    // Removal of some other device must not end this session.
    if (!deviceIdentity_ || !(*deviceIdentity_ == identity)) return;
    FWLog::warn(hw, fmt::format("MV7 DSP getrennt · location={}", identity.locationID.value_or(0)));
    cancelConnectionWork();
    cancelParameterWork();
    // Only the generation rises; the transport run continues, so its epoch must stay valid for the
    // next match.
    ++connectionGeneration_;
    deviceIdentity_.reset();
    pendingValues_.clear();
    parameterErrors_.clear();
    machine_ = MV7StateMachine{};
    // The transport goes on, so the microphone is found again when it comes back.
    publishMachineState(false);
}

// Unlike a disconnect, a failure turns each pending write into an error under its parameter, so
// the errors are filled before the pending values are cleared. Except when opening failed, the run
// still counts as started, and connect() does nothing until disconnect() has been called.
void ShureMV7Controller::handleFailed(const DSPTransportFailure& failure) {
    cancelConnectionWork();
    cancelParameterWork();
    const std::string message = failure.message();
    FWLog::error(hw, "MV7 DSP Transport · " + message);
    for (const auto& [parameter, value] : pendingValues_) parameterErrors_[parameter] = message;
    pendingValues_.clear();
    failMachine(message);
    publishMachineState(false);
    // A transport that could not open has ended its run; connect() may start another.
    if (failure.operation == "IOHIDManagerOpen") {
        transportStarted_ = false;
        ++transportEpoch_;
    }
}

// Changes the machine in place instead of replacing it, so the values mirrored so far stay
// readable. The outstanding queries are cleared.
void ShureMV7Controller::failMachine(std::string reason) {
    machine_.phase = MV7StateMachine::Phase::failed(std::move(reason));
    machine_.state.ready = false;
    machine_.pendingQueries.clear();
}

void ShureMV7Controller::cancelConnectionWork() {
    syncTimeoutTask_.cancel();
    syncTimeoutTask_ = {};
    commandBatchTask_.cancel();
    commandBatchTask_ = {};
}

// --- Sending ------------------------------------------------------------------------------------------

void ShureMV7Controller::send(const std::string& command) {
    FWLog::debug(hw, "MV7 → " + command);
    transport_->send(ShureMV7Codec::report(command));
}

// A new batch replaces the unsent rest of the previous one, while an empty one leaves it running.
// The first command goes out at once and the others follow in steps: three commands leave at about
// 0, 20 and 40 ms.
void ShureMV7Controller::sendBatch(std::vector<std::string> commands) {
    if (commands.empty()) return;
    commandBatchTask_.cancel();
    commandBatchTask_ = {};
    send(commands.front());
    if (commands.size() == 1) return;
    // A fresh handle per batch, so cancelling an old batch cannot stop this one. Each step carries
    // a copy, through which it sees a later cancel.
    commandBatchTask_ = TaskHandle::make();
    scheduleBatchStep(commandBatchTask_, std::move(commands), 1);
}

void ShureMV7Controller::scheduleBatchStep(TaskHandle batch, std::vector<std::string> commands, std::size_t next) {
    DispatchQueue::main().asyncAfter(
        commandPacing, [weak = weakSelf(), batch, commands = std::move(commands), next, epoch = transportEpoch_,
                        generation = connectionGeneration_]() mutable {
            const auto self = weak.lock();
            // All are checked again at every step, since the batch may be replaced, the run ended
            // or the device changed during the pause.
            if (!self || batch.isCancelled() || !self->transportStarted_ || self->transportEpoch_ != epoch ||
                self->connectionGeneration_ != generation)
                return;
            self->send(commands[next]);
            // The list moves on to the next step, so it must not be read after this call.
            if (next + 1 < commands.size()) self->scheduleBatchStep(batch, std::move(commands), next + 1);
        });
}

// --- Handshake and fetch time-out ---------------------------------------------------------------------

void ShureMV7Controller::scheduleConnectionTimeout(std::uint64_t generation) {
    // At most one timeout is pending; starting another restarts the wait.
    syncTimeoutTask_.cancel();
    syncTimeoutTask_ = DispatchQueue::main().asyncAfter(connectionTimeout_, [weak = weakSelf(), generation] {
        if (const auto self = weak.lock()) self->connectionTimedOut(generation);
    });
}

void ShureMV7Controller::connectionTimedOut(std::uint64_t generation) {
    // The phase is checked as well as the generation, since the same session may have become ready
    // in the meantime.
    if (connectionGeneration_ != generation || machine_.phase.value == Phase::ready) return;
    std::vector<std::string> commands;
    // Repeats only what the current phase is waiting for; when fetching, that is the queries still
    // pending. The remaining phases leave the list empty, which leads to failure below.
    switch (machine_.phase.value) {
        case Phase::authenticating: commands = {"su adm"}; break;
        case Phase::booting: commands = {"bootDSP C"}; break;
        case Phase::fetching: commands = machine_.pendingQueryCommands(); break;
        case Phase::idle:
        case Phase::ready:
        case Phase::failed: break;
    }
    // The count runs 0, 1, 2: the first two timeouts send again and the third fails the link. With
    // a timeout of 5 s and no progress, that is 15 s after the match.
    if (commands.empty() || syncRetryCount_ > 1) {
        failMachine(localized("DSP-Handshake oder Initial-Sync hat das Zeitlimit überschritten"));
        FWLog::error(hw, fmt::format("MV7 DSP Sync-Timeout · generation={}", generation));
        publishMachineState(false);
        return;
    }
    ++syncRetryCount_;
    FWLog::warn(hw, fmt::format("MV7 DSP Sync-Retry {} · kommandos={}", syncRetryCount_, fmt::join(commands, ",")));
    sendBatch(std::move(commands));
    scheduleConnectionTimeout(generation);
}

// --- Publishing ---------------------------------------------------------------------------------------

void ShureMV7Controller::publishMachineState(bool force) {
    MV7State state = displayState();
    DSPLinkState link = linkStateOf(machine_.phase);
    const bool stateChanged = state != state_;
    const bool linkChanged = link != linkState_;
    state_ = state;
    linkState_ = std::move(link);
    if (linkChanged) FWLog::info(hw, "MV7 DSP Status · " + linkState_.description());
    if (stateChanged || linkChanged || force) notifyObservers();
}

void ShureMV7Controller::notifyObservers() const {
    // Observers may remove themselves (or others) while they are told.
    std::vector<UUID> ids;
    // Only the ids are collected, and each is looked up again before its call. An observer removed
    // during the round is skipped, and one added during it waits for the next.
    for (const auto& [id, observer] : stateObservers_) ids.push_back(id);
    for (const auto& id : ids)
        if (const auto found = stateObservers_.find(id); found != stateObservers_.end()) {
            // Called through a copy, because an observer that removes itself would otherwise
            // destroy the function while it runs.
            const Observer observer = found->second;
            observer();
        }
}

}  // namespace fw
