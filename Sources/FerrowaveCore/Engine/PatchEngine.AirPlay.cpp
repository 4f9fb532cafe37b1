// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/AirPlay/AirPlayTarget.hpp"
#include "FerrowaveCore/Engine/PatchEngine.hpp"

// The AirPlay outputs of a patch engine: one feeder per "airplay:" output, fed by the output tap.

namespace fw {

void PatchEngine::makeAirPlayFeeders() {
    const std::vector<int> offsets = targetOffsets();
    std::vector<std::shared_ptr<AirPlaySinkFeeder>> feeders;
    for (std::size_t i = 0; i < outputUIDs_.size(); ++i) {
        const std::string& uid = outputUIDs_[i];
        const auto deviceID = AirPlayTarget::deviceID(uid);
        if (!deviceID) continue;
        // The resolver as it is now: later changes do not reach this feeder.
        auto resolve = [resolver = airPlayResolver, id = *deviceID]() -> std::optional<AirPlaySinkFeeder::Endpoint> {
            return resolver ? resolver(id) : std::nullopt;
        };
        auto feeder = std::make_shared<AirPlaySinkFeeder>(uid, matrixUnit_ ? offsets[i] : 0, -20.0, 10.0,
                                                          airPlayClockShare_, std::move(resolve));
        std::weak_ptr<Alive> alive = alive_;
        feeder->onStateChange = [this, alive, uid](AirPlaySinkFeeder::State state) {
            if (!alive.lock()) return;
            std::function<void(const std::string&, AirPlaySinkFeeder::State)> callback;
            {
                std::lock_guard lock(airPlayCallbackMutex_);
                callback = onAirPlayStateChange_;
            }
            if (callback) callback(uid, state);
        };
        feeders.push_back(std::move(feeder));
    }
    airPlayFeeders_ = std::move(feeders);
}

AirPlaySinkFeeder* PatchEngine::feeder(const std::string& uid) const {
    for (const auto& f : airPlayFeeders_)
        if (f->uid() == uid) return f.get();
    return nullptr;
}

std::optional<AirPlaySinkFeeder::State> PatchEngine::airPlayState(const std::string& uid) const {
    if (const auto* f = feeder(uid)) return f->state();
    return std::nullopt;
}

void PatchEngine::setAirPlayVolume(const std::string& uid, double dB) {
    if (auto* f = feeder(uid)) f->setVolume(dB);
}

std::optional<AirPlayPacketSource::Stats> PatchEngine::airPlayStats(const std::string& uid) const {
    if (auto* f = feeder(uid)) return f->source().stats();
    return std::nullopt;
}

void PatchEngine::airPlayRetry(const std::string& uid) {
    if (auto* f = feeder(uid)) f->rearm();
}

std::optional<PatchEngine::AirPlayDiagnostics> PatchEngine::airPlayDiagnostics(const std::string& uid) const {
    auto* f = feeder(uid);
    if (!f) return std::nullopt;
    return AirPlayDiagnostics{f->lastPeak(), f->secondsSinceSound(), f->source().bufferedFrames()};
}

}  // namespace fw
