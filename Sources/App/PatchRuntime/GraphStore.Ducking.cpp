// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/PatchRuntime/GraphStore.hpp"

#include <algorithm>

namespace fw {

std::vector<std::uint64_t> GraphStore::engineSinkDuckMasks() const {
    std::vector<std::uint64_t> masks;
    for (const auto& uid : engineMatrixSinkUIDs_) {
        const auto found = externalSinkDucks_.find(uid);
        masks.push_back(found == externalSinkDucks_.end() ? 0 : found->second);
    }
    return masks;
}

void GraphStore::setExternalDucks(std::map<std::string, std::uint64_t> sources,
                                  std::map<std::string, std::uint64_t> sinks) {
    if (sources == externalSourceDucks_ && sinks == externalSinkDucks_) return;
    externalSourceDucks_ = std::move(sources);
    externalSinkDucks_ = std::move(sinks);
    // The masks are the coordinator's, not the patch's: nothing to save.
    applySourceDucks();
    if (engine_) engine_->setSinkDuckMasks(engineSinkDuckMasks());
}

void GraphStore::setDuckRule(const std::string& sourceUID, const std::optional<DuckRule>& rule) {
    const auto scope = edit();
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
        cancelling = s.echoCancelEnabled;
        return true;
    });
    if (!changed) return;
    notifyMutation();
    if (isRunning_ && cancelling) rebuild("Echo-Unterdrückung: Boxen gewechselt");
}

bool GraphStore::echoWouldCancelVoice(const std::string& sourceUID) const {
    const auto reference = echoOutputUID(sourceUID);
    if (!reference) return false;
    return std::any_of(document_.sinks().begin(), document_.sinks().end(), [&](const PatchEndpoint& s) {
        return s.uid == *reference && s.enabled && s.connected;
    });
}

bool GraphStore::isEchoCancelActive(const std::string& sourceUID) const {
    return isRunning_ && engine_ && engine_->activeEchoMicUID() == sourceUID;
}

}  // namespace fw
