// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <algorithm>
#include <cmath>

#include "FerrowaveCore/HardwareDSP/ShureMV7Controller.hpp"
#include "FerrowaveCore/Logging/FWLog.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "Foundation/Localization.hpp"

// The write side: one waiting write per parameter (a newer value replaces it), at most one in flight,
// writes of different parameters 20 ms apart, each confirmed by the device's reply.

namespace fw {
namespace {

using namespace std::chrono_literals;
constexpr auto hw = FWLog::Category::hw;
// The pause also comes before the first write of a drain, so values that follow each other within
// it, as from a dragged slider, merge into the latest one.
constexpr Duration writePacing = 20ms;

// Searches the query mapping backwards. A parameter that no query reports, such as identify, gives
// nothing, and a write of it could not be checked by reading it again.
std::optional<std::string> readbackCommand(const DSPParameterID& parameter) {
    for (const auto query : allMV7InitialQueries)
        if (reportedParameter(query) == parameter) return std::string(queryCommand(query));
    return std::nullopt;
}

// Both values must hold the same type. Numbers may differ by 0.001, since the text carries two
// decimals and the monitor mix passes through whole-number words, so an exact comparison could
// miss a correct reply.
bool valuesMatch(const std::optional<DSPValue>& a, const DSPValue& b) {
    if (!a || a->index() != b.index()) return false;
    if (const auto* x = std::get_if<double>(&*a)) return std::abs(*x - std::get<double>(b)) <= 0.001;
    return *a == b;
}

// The position in the table is itself the compressor level or the equaliser bits, so the order of
// the option arrays must not change.
template <std::size_t N>
std::optional<int> optionIndex(const std::array<std::string_view, N>& options, const std::string& name) {
    const auto found = std::find(options.begin(), options.end(), name);
    if (found == options.end()) return std::nullopt;
    return static_cast<int>(found - options.begin());
}

}  // namespace

// --- Setters ------------------------------------------------------------------------------------------

void ShureMV7Controller::setInputGain(double dB) {
    // The state machine limits and rounds first, and its result is what gets queued. 12.3 dB thus
    // waits for a reply of 12.5, the value that was really sent. The other setters work the same
    // way.
    queueParameterWrite(MV7StateMachine::setInputGain(dB), MV7Parameter::inputGain);
}

void ShureMV7Controller::setInputMuted(bool muted) {
    queueParameterWrite(MV7StateMachine::setInputMuted(muted), MV7Parameter::inputMute);
}

void ShureMV7Controller::setMonitorVolume(double dB) {
    queueParameterWrite(MV7StateMachine::setMonitorVolume(dB), MV7Parameter::monitorVolume);
}

void ShureMV7Controller::setMonitorMuted(bool muted) {
    queueParameterWrite(MV7StateMachine::setMonitorMuted(muted), MV7Parameter::monitorMute);
}

void ShureMV7Controller::setMonitorMix(double fraction) {
    queueParameterWrite(MV7StateMachine::setMonitorMix(fraction), MV7Parameter::monitorMix);
}

void ShureMV7Controller::setCompressor(int level) {
    queueParameterWrite(MV7StateMachine::setCompressor(level), MV7Parameter::compressor);
}

void ShureMV7Controller::setLimiter(bool on) {
    queueParameterWrite(MV7StateMachine::setLimiter(on), MV7Parameter::limiter);
}

void ShureMV7Controller::setEQ(bool highPass, bool presence) {
    queueParameterWrite(MV7StateMachine::setEQ(highPass, presence), MV7Parameter::eqProfile);
}

void ShureMV7Controller::setManualMode(bool manual) {
    // Inverted because the parameter is automatic levelling while callers here speak of manual
    // mode.
    queueParameterWrite(MV7StateMachine::setAutoLevel(!manual), MV7Parameter::autoLevel);
}

// Bypasses the write queue: with no value to confirm, it needs no pending entry, pacing or
// time-out.
void ShureMV7Controller::identify() { send(std::string(MV7StateMachine::identifyCommand)); }

// The type held by the value selects the group of parameters it can belong to, so a known
// parameter with the wrong type is refused. True means that the write was queued, not that the
// device has confirmed it.
bool ShureMV7Controller::setParameter(const DSPParameterID& parameter, const DSPValue& value) {
    using namespace MV7Parameter;
    if (const auto* on = std::get_if<bool>(&value)) {
        if (parameter == inputMute) setInputMuted(*on);
        else if (parameter == monitorMute) setMonitorMuted(*on);
        else if (parameter == limiter) setLimiter(*on);
        else if (parameter == autoLevel) setManualMode(!*on);
        else return false;
        return true;
    }
    if (const auto* number = std::get_if<double>(&value)) {
        if (parameter == inputGain) setInputGain(*number);
        else if (parameter == monitorVolume) setMonitorVolume(*number);
        else if (parameter == monitorMix) setMonitorMix(*number);
        else return false;
        return true;
    }
    if (const auto* choice = std::get_if<std::string>(&value)) {
        if (parameter == compressor) {
            // An unknown name is refused before anything is queued, leaving the pending value and
            // error untouched.
            const auto level = optionIndex(compressorOptions, *choice);
            if (!level) return false;
            setCompressor(*level);
            return true;
        }
        if (parameter == eqProfile) {
            const auto bits = optionIndex(eqOptions, *choice);
            if (!bits) return false;
            // Undoes the index sum of eqOptions: "presence" is at 2, which gives high-pass off and
            // presence on.
            setEQ((*bits & 1) != 0, (*bits & 2) != 0);
            return true;
        }
    }
    return false;
}

bool ShureMV7Controller::triggerAction(const DSPParameterID& parameter) {
    if (parameter != MV7Parameter::identify) return false;
    identify();
    return true;
}

// --- What is shown ------------------------------------------------------------------------------------

std::optional<DSPValue> ShureMV7Controller::confirmedValue(const DSPParameterID& parameter) const {
    using namespace MV7Parameter;
    // Reads the mirrored state alone; pending writes show up in displayState and parameterStates.
    const MV7State& s = machine_.state;
    if (parameter == inputGain) return s.inputGainDB;
    if (parameter == inputMute) return s.inputMuted;
    if (parameter == monitorVolume) return s.monitorVolumeDB;
    if (parameter == monitorMute) return s.monitorMuted;
    if (parameter == monitorMix) return s.monitorMixFraction();
    // Builds the same index as MV7StateMachine::setEQ, so the confirmed name can equal the one a
    // write expects.
    if (parameter == eqProfile) return std::string(eqOptions[(s.highPass ? 1 : 0) + (s.presence ? 2 : 0)]);
    // A level outside 1 … 3 reads as "off", which keeps the index inside the table even if the
    // state was set directly.
    if (parameter == compressor)
        return std::string(compressorOptions[s.compressor >= 1 && s.compressor <= 3 ? s.compressor : 0]);
    if (parameter == limiter) return s.limiter;
    if (parameter == autoLevel) return !s.manualMode;
    // Without a mirrored value, as for identify, there is nothing to show or compare.
    return std::nullopt;
}

// Puts together, for each described parameter, the device's value, the value still on its way and
// the last error. Descriptors without a confirmed value are left out.
ShureMV7Controller::ParameterStates ShureMV7Controller::parameterStates() const {
    ParameterStates states;
    for (const auto& descriptor : parameterDescriptors()) {
        auto confirmed = confirmedValue(descriptor.id);
        if (!confirmed) continue;
        DSPParameterState entry{.confirmed = std::move(*confirmed)};
        if (const auto pending = pendingValues_.find(descriptor.id); pending != pendingValues_.end())
            entry.pending = pending->second;
        if (const auto error = parameterErrors_.find(descriptor.id); error != parameterErrors_.end())
            entry.lastError = error->second;
        states.emplace(descriptor.id, std::move(entry));
    }
    return states;
}

// Lays the pending values over a copy of the mirrored state, so a control shows the user's choice
// at once while the confirmed state stays as the device reported it. When a write fails, its
// pending value goes and the old value shows again.
MV7State ShureMV7Controller::displayState() const {
    using namespace MV7Parameter;
    MV7State s = machine_.state;
    for (const auto& [parameter, value] : pendingValues_) {
        const auto* on = std::get_if<bool>(&value);
        const auto* number = std::get_if<double>(&value);
        const auto* choice = std::get_if<std::string>(&value);
        if (parameter == inputGain && number) s.inputGainDB = *number;
        else if (parameter == monitorVolume && number) s.monitorVolumeDB = *number;
        else if (parameter == inputMute && on) s.inputMuted = *on;
        else if (parameter == monitorMute && on) s.monitorMuted = *on;
        else if (parameter == limiter && on) s.limiter = *on;
        else if (parameter == autoLevel && on) s.manualMode = !*on;
        else if (parameter == monitorMix && number) {
            // The state stores the mix as raw words, so the share is converted with the same
            // function that builds the command; 0.5 becomes 1057756 and 2106326.
            const auto words = MV7StateMachine::monitorMixWords(*number);
            s.monitorMixPC = words.playback;
            s.monitorMixMic = words.microphone;
        } else if (parameter == compressor && choice) {
            if (const auto level = optionIndex(compressorOptions, *choice)) s.compressor = *level;
        } else if (parameter == eqProfile && choice) {
            const int bits = optionIndex(eqOptions, *choice).value_or(0);
            s.highPass = (bits & 1) != 0;
            s.presence = (bits & 2) != 0;
        }
    }
    return s;
}

// --- Queue and drain ----------------------------------------------------------------------------------

void ShureMV7Controller::queueParameterWrite(const MV7StateMachine::Write& write, const DSPParameterID& parameter) {
    queueParameterWrite(write.command, parameter, write.value);
}

// Each setter ends up here. The pending value is replaced and the old error removed at once, while
// sending is left to the drain. A write of the same parameter already in flight is not recalled;
// the new one waits until it completes or fails.
void ShureMV7Controller::queueParameterWrite(std::string command, const DSPParameterID& parameter, DSPValue pending) {
    // A number per parameter tells successive writes apart, so a time-out armed for an older write
    // can be recognised.
    const std::uint64_t sequence = ++parameterWriteSequences_[parameter];
    pendingValues_[parameter] = pending;
    parameterErrors_.erase(parameter);
    // A replaced write keeps its place: queueing gain, mute and gain again leaves gain first, with
    // the newer value, then mute.
    if (!queuedParameterWrites_.contains(parameter)) queuedParameterOrder_.push_back(parameter);
    queuedParameterWrites_[parameter] = ParameterWrite{std::move(command), std::move(pending), sequence};
    publishMachineState(true);
    drainParameterWritesIfNeeded();
}

// Takes the oldest waiting parameter that has no write in flight. With gain in flight and both
// gain and mute queued, mute goes next, so a slow confirmation holds up its own parameter alone.
std::optional<DSPParameterID> ShureMV7Controller::nextWritableParameter() const {
    for (const auto& parameter : queuedParameterOrder_)
        if (!inFlightParameterWrites_.contains(parameter)) return parameter;
    return std::nullopt;
}

void ShureMV7Controller::drainParameterWritesIfNeeded() {
    // A valid handle means that a drain is already running and will reach the new entry; a second
    // one would break the pacing.
    if (parameterWriteTask_.isValid()) return;
    parameterWriteTask_ = TaskHandle::make();
    scheduleDrainStep(parameterWriteTask_, transportEpoch_, connectionGeneration_);
}

void ShureMV7Controller::scheduleDrainStep(TaskHandle task, std::uint64_t epoch, std::uint64_t generation) {
    // Also ends the drain when every waiting parameter is blocked by its own write in flight.
    // Clearing the handle lets completeParameterWrite or failParameterWrite start a new drain.
    if (!nextWritableParameter()) {
        parameterWriteTask_ = {};
        return;
    }
    // The weak reference keeps a waiting step from prolonging the controller's life. The captured
    // epoch and generation tie the step to the connection it was scheduled for.
    DispatchQueue::main().asyncAfter(writePacing, [weak = weakSelf(), task, epoch, generation] {
        const auto self = weak.lock();
        // A run or connection that ended leaves the task set: later writes only queue up until the
        // next match, removal, failure or disconnect clears the queue.
        if (!self || task.isCancelled() || !self->transportStarted_ || self->transportEpoch_ != epoch ||
            self->connectionGeneration_ != generation)
            return;
        // Chosen again after the pause, because the queue or the writes in flight may have changed
        // meanwhile.
        const auto parameter = self->nextWritableParameter();
        if (!parameter) {
            self->parameterWriteTask_ = {};
            return;
        }
        std::erase(self->queuedParameterOrder_, *parameter);
        // The order list and the map hold the same parameters, so the entry must exist here. Code
        // that changes one has to change the other.
        const auto write = self->queuedParameterWrites_.extract(*parameter).mapped();
        // Moves the write from waiting to in flight before it is sent, so that its reply finds the
        // value to compare with.
        self->inFlightParameterWrites_[*parameter] = write;
        self->send(write.command);
        self->scheduleParameterTimeout(*parameter, write.sequence, false);
        self->scheduleDrainStep(task, epoch, generation);
    });
}

// --- Confirmation -------------------------------------------------------------------------------------

void ShureMV7Controller::scheduleParameterTimeout(const DSPParameterID& parameter, std::uint64_t sequence,
                                                  bool awaitingReadback) {
    // There is one timer per parameter. The previous one is cancelled before the slot is reused,
    // so the wait for a readback replaces the wait for the first reply.
    TaskHandle& armed = parameterTimeoutTasks_[parameter];
    armed.cancel();
    armed = DispatchQueue::main().asyncAfter(writeConfirmationTimeout_,
                                             [weak = weakSelf(), parameter, sequence, awaitingReadback] {
                                                 if (const auto self = weak.lock())
                                                     self->parameterTimedOut(parameter, sequence, awaitingReadback);
                                             });
}

// Works in two stages: the first time-out asks the device for the current value, the second gives
// up. With the service's one-second setting, a silent device makes a write fail after about two
// seconds.
void ShureMV7Controller::parameterTimedOut(const DSPParameterID& parameter, std::uint64_t sequence,
                                           bool awaitingReadback) {
    const auto inFlight = inFlightParameterWrites_.find(parameter);
    // A timer may fire after its write has been confirmed, dropped or followed by a newer one. The
    // sequence must still match, or the newer write would be failed in its place.
    if (inFlight == inFlightParameterWrites_.end() || inFlight->second.sequence != sequence ||
        !pendingValues_.contains(parameter))
        return;
    const auto query = readbackCommand(parameter);
    if (!awaitingReadback && query) {
        // Marks the next reply as decisive: from here on, confirmParameter treats a differing
        // value as a failure.
        readbackRequested_.insert(parameter);
        FWLog::warn(hw, "MV7 Write-Readback · parameter=" + parameter.rawValue);
        send(*query);
        // Keeps the sequence, since this is still the same write; the flag sends the next time-out
        // to the failure branch.
        scheduleParameterTimeout(parameter, sequence, true);
        return;
    }
    FWLog::error(hw, "MV7 Write-Timeout · parameter=" + parameter.rawValue);
    failParameterWrite(parameter, localized("Keine Bestätigung vom MV7"));
}

// Compares the value now mirrored with the one that was sent. Before a readback a differing reply
// is tolerated, as it may report an earlier value; after one it means that the device did not take
// the write.
void ShureMV7Controller::confirmParameter(const DSPParameterID& parameter) {
    const auto confirmed = confirmedValue(parameter);
    const auto inFlight = inFlightParameterWrites_.find(parameter);
    if (inFlight != inFlightParameterWrites_.end()) {
        // A missing value never matches, so the dereference below always has one.
        if (valuesMatch(confirmed, inFlight->second.value))
            completeParameterWrite(parameter, *confirmed);
        else if (readbackRequested_.contains(parameter))
            failParameterWrite(parameter, localized("MV7 hat einen abweichenden Wert bestätigt"));
        // Otherwise the write keeps waiting for a matching reply or its time-out.
        return;
    }
    // Reported afresh while nothing of it is under way: its old error no longer holds.
    if (!queuedParameterWrites_.contains(parameter)) parameterErrors_.erase(parameter);
}

void ShureMV7Controller::completeParameterWrite(const DSPParameterID& parameter, const DSPValue& confirmed) {
    inFlightParameterWrites_.erase(parameter);
    // Takes the timer out of the map and cancels it, so it cannot act on the parameter's next
    // write.
    if (const auto task = parameterTimeoutTasks_.extract(parameter)) task.mapped().cancel();
    readbackRequested_.erase(parameter);
    parameterErrors_.erase(parameter);
    const auto pending = pendingValues_.find(parameter);
    // The pending value goes only if nothing newer waits. With 10 dB in flight and 12 dB queued,
    // confirming 10 leaves 12 on show, so the control does not jump back.
    if (!queuedParameterWrites_.contains(parameter) && pending != pendingValues_.end() &&
        valuesMatch(pending->second, confirmed))
        pendingValues_.erase(pending);
    // The report that carried the reply is published by its handler.
    drainParameterWritesIfNeeded();
}

void ShureMV7Controller::failParameterWrite(const DSPParameterID& parameter, const std::string& error) {
    inFlightParameterWrites_.erase(parameter);
    if (const auto task = parameterTimeoutTasks_.extract(parameter)) task.mapped().cancel();
    readbackRequested_.erase(parameter);
    // A newer write is about to replace the failed one, so its pending value stays and no error is
    // shown. Otherwise the display falls back to the confirmed value with the error beside it.
    if (queuedParameterWrites_.contains(parameter)) {
        parameterErrors_.erase(parameter);
    } else {
        pendingValues_.erase(parameter);
        parameterErrors_[parameter] = error;
    }
    publishMachineState(true);
    // The failed write may have been all that blocked a queued one, and the drain may have ended
    // because of it, so it has to be started again.
    drainParameterWritesIfNeeded();
}

// Stops queued and in-flight work together with its timers. Pending values, errors and sequence
// numbers are left alone; since the numbers keep rising, a later write never shares one with a
// dropped write.
void ShureMV7Controller::cancelParameterWork() {
    parameterWriteTask_.cancel();
    // An empty handle lets the next queued write start a new drain; a handle that stayed valid
    // would block it.
    parameterWriteTask_ = {};
    queuedParameterWrites_.clear();
    queuedParameterOrder_.clear();
    inFlightParameterWrites_.clear();
    for (auto& [parameter, task] : parameterTimeoutTasks_) task.cancel();
    parameterTimeoutTasks_.clear();
    readbackRequested_.clear();
}

}  // namespace fw
