// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/Engine/PatchEngine.hpp"

#include <algorithm>

#include "CoreAudio/PCMBuffer.hpp"
#include "FerrowaveCore/AirPlay/AirPlayTarget.hpp"
#include "Foundation/Clock.hpp"

// The AirPlay outputs of a patch engine: one feeder per "airplay:" output, fed by the output tap.

namespace fw {
namespace {

// An engine that takes over the receivers of the one before begins with silence while its inputs
// prime; that much of it is left out, so that the receivers play on without a gap.
constexpr double kJoinSilenceSeconds = 0.5;

/// The frames at the start of `buffer` that are silent on every channel, at most `limit`.
std::uint32_t leadingSilence(const PCMBuffer& buffer, std::uint32_t limit) noexcept {
    const float* const* channels = buffer.floatChannelData();
    const std::uint32_t frames = std::min(buffer.frameLength(), limit);
    if (!channels) return frames;
    for (std::uint32_t i = 0; i < frames; ++i)
        for (std::uint32_t c = 0; c < buffer.channelCount(); ++c)
            if (channels[c][i] != 0.0f) return i;
    return frames;
}

}  // namespace

void PatchEngine::makeAirPlayFeeders() {
    const std::vector<int> offsets = targetOffsets();
    const auto offsetOf = [&](std::size_t i) -> std::int64_t { return matrixUnit_ ? offsets[i] : 0; };
    // A feeder of the engine before goes on where this engine has its output at the same channels.
    auto takenOver = std::exchange(takenOver_, {});
    const auto carried = [&](std::size_t i) -> std::shared_ptr<AirPlaySinkFeeder> {
        for (const auto& f : takenOver.feeders)
            if (f && f->uid() == outputUIDs_[i] && f->source().channelOffset() == offsetOf(i)) return f;
        return nullptr;
    };
    for (std::size_t i = 0; i < outputUIDs_.size(); ++i)
        if (carried(i)) {
            // Every receiver of the patch stays on one clock: the carried sessions' clock.
            airPlayClockShare_ = takenOver.clockShare;
            break;
        }

    std::vector<std::shared_ptr<AirPlaySinkFeeder>> feeders;
    for (std::size_t i = 0; i < outputUIDs_.size(); ++i) {
        const std::string& uid = outputUIDs_[i];
        const auto deviceID = AirPlayTarget::deviceID(uid);
        if (!deviceID) continue;
        std::weak_ptr<Alive> alive = alive_;
        auto forward = [this, alive, uid](AirPlaySinkFeeder::State state) {
            if (!alive.lock()) return;
            std::function<void(const std::string&, AirPlaySinkFeeder::State)> callback;
            {
                std::lock_guard lock(airPlayCallbackMutex_);
                callback = onAirPlayStateChange_;
            }
            if (callback) callback(uid, state);
        };
        if (auto feeder = carried(i); feeder && feeder->clockShare() == airPlayClockShare_) {
            feeder->setOnStateChange(std::move(forward));
            // The old engine's tap is gone: this engine's audio follows on from it.
            feeder->source().markSplice();
            airPlayCarriedOver_ = true;
            std::erase(takenOver.feeders, feeder);
            feeders.push_back(std::move(feeder));
            continue;
        }
        // The resolver as it is now: later changes do not reach this feeder.
        auto resolve = [resolver = airPlayResolver, id = *deviceID]() -> std::optional<AirPlaySinkFeeder::Endpoint> {
            return resolver ? resolver(id) : std::nullopt;
        };
        auto feeder = std::make_shared<AirPlaySinkFeeder>(uid, offsetOf(i), -20.0, 10.0, airPlayClockShare_,
                                                          std::move(resolve));
        feeder->setOnStateChange(std::move(forward));
        feeders.push_back(std::move(feeder));
    }
    // Outputs this engine no longer has at those channels: their sessions end.
    for (const auto& f : takenOver.feeders)
        if (f) f->stop();
    airPlayFeeders_ = std::move(feeders);
}

std::function<void(PCMBuffer&, const AudioTimeStamp&)> PatchEngine::airPlayTap() const {
    auto skip = static_cast<std::uint32_t>(airPlayCarriedOver_ ? kJoinSilenceSeconds * 48000 : 0);
    return [meter = outputMeter_, feeders = airPlayFeeders_, share = airPlayClockShare_, skip](
               PCMBuffer& buffer, const AudioTimeStamp&) mutable {
        meter->update(buffer);
        const std::uint32_t first = skip > 0 ? leadingSilence(buffer, skip) : 0;
        skip = first == buffer.frameLength() ? skip - first : 0;
        if (first == buffer.frameLength()) return;
        // Numbered once, so that every receiver's audio has the same positions.
        const std::int64_t at =
            share->advanceTap(buffer.frameLength() - first, buffer.format().sampleRate, Clock::now());
        for (const auto& feeder : feeders) feeder->push(buffer, at, first);
    };
}

PatchEngine::AirPlayHandover PatchEngine::handOverAirPlayFeeders() {
    return {std::exchange(airPlayFeeders_, {}), airPlayClockShare_};
}

void PatchEngine::takeOverAirPlayFeeders(AirPlayHandover handover) {
    takenOver_ = std::move(handover);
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
