// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/PatchRuntime/GraphStore.hpp"

#include <algorithm>

namespace fw {

// Handles the ducking of a patch and the echo cancelling of its sources. Duck masks from outside
// go into the run state and, if they changed, on to the source ducks and the engine. The settings
// of a source are edited in the document instead, and a mutation is reported only when the value
// really differs. A running patch is rebuilt for echo settings only where the engine's canceller
// is affected.
void GraphStore::setExternalDucks(std::map<std::string, std::uint64_t> sources,
                                  std::map<std::string, std::uint64_t> sinks) {
    if (!run_.setExternalDucks(std::move(sources), std::move(sinks))) return;
    // The masks are the coordinator's, not the patch's: nothing to save.
    applySourceDucks();
    if (run_.engine()) run_.engine()->setSinkDuckMasks(run_.sinkDuckMasks());
}

void GraphStore::setDuckRule(const std::string& sourceUID, const std::optional<DuckRule>& rule) {
    const auto scope = edit();
    // The closure's result tells whether the source was changed; setting the same rule again
    // reports nothing.
    const bool changed = editSource(sourceUID, [&](PatchEndpoint& s) {
        if (s.duckRule == rule) return false;
        s.duckRule = rule;
        return true;
    });
    if (changed) notifyMutation();
}

void GraphStore::setEchoCancel(const std::string& sourceUID, bool enabled) {
    const auto scope = edit();
    const bool changed = editSource(sourceUID, [&](PatchEndpoint& s) {
        if (s.echoCancelEnabled == enabled) return false;
        s.echoCancelEnabled = enabled;
        return true;
    });
    if (!changed) return;
    notifyMutation();
    // The canceller is part of the engine's input bridge: only a new engine has it, or loses it.
    if (isRunning_) rebuild(enabled ? "Echo-Unterdrückung an" : "Echo-Unterdrückung aus");
}

void GraphStore::setEchoOutput(const std::string& sourceUID, const std::optional<std::string>& outputUID) {
    const auto scope = edit();
    bool cancelling = false;
    const bool changed = editSource(sourceUID, [&](PatchEndpoint& s) {
        if (s.echoOutputUID == outputUID) return false;
        s.echoOutputUID = outputUID;
        // Read during the edit, as the endpoint is only at hand there; it decides below whether
        // the engine is affected.
        cancelling = s.echoCancelEnabled;
        return true;
    });
    if (!changed) return;
    notifyMutation();
    // With the canceller off the choice is only stored, so there is no reason to interrupt the
    // sound.
    if (isRunning_ && cancelling) rebuild("Echo-Unterdrückung: Boxen gewechselt");
}

// True when the source's echo reference is also an enabled, connected sink of this patch. Without
// a reference the answer is false.
bool GraphStore::echoWouldCancelVoice(const std::string& sourceUID) const {
    const auto reference = echoOutputUID(sourceUID);
    if (!reference) return false;
    return std::any_of(document_.sinks().begin(), document_.sinks().end(), [&](const PatchEndpoint& s) {
        return s.uid == *reference && s.enabled && s.connected;
    });
}

// Asks the running engine, not the setting: the engine names one microphone, so a source can have
// cancelling switched on without being the active one.
bool GraphStore::isEchoCancelActive(const std::string& sourceUID) const {
    return isRunning_ && run_.engine() && run_.engine()->activeEchoMicUID() == sourceUID;
}

}  // namespace fw
