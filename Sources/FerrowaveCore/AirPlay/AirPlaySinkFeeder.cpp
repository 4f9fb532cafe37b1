// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/AirPlay/AirPlaySinkFeeder.hpp"

#include <mutex>
#include <utility>

#include "CoreAudio/PCMBuffer.hpp"
#include "FerrowaveCore/Logging/FWLog.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/DispatchQueue.hpp"

namespace fw {
namespace {
// The speaker queue's idle pace.
constexpr auto kIdleStep = std::chrono::milliseconds(20);
}  // namespace

std::string_view AirPlaySinkFeeder::toRaw(State state) {
    switch (state) {
        case State::waitingForSound: return "waitingForSound";
        case State::connecting: return "connecting";
        case State::playing: return "playing";
        case State::busy: return "busy";
        case State::unreachable: return "unreachable";
    }
    return "waitingForSound";
}

std::optional<AirPlaySinkFeeder::State> AirPlaySinkFeeder::stateFromRaw(std::string_view raw) {
    for (State s : {State::waitingForSound, State::connecting, State::playing, State::busy, State::unreachable})
        if (toRaw(s) == raw) return s;
    return std::nullopt;
}

AirPlaySinkFeeder::AirPlaySinkFeeder(std::string uid, std::int64_t channelOffset, double volumeDB,
                                     double silenceTimeout, std::shared_ptr<AirPlayClockShare> clockShare,
                                     Resolve resolve)
    : uid_(std::move(uid)),
      source_(channelOffset, 4.0),
      silenceTimeout_(silenceTimeout),
      clockShare_(std::move(clockShare)),
      resolve_(std::move(resolve)),
      volumeDB_(volumeDB) {}

AirPlaySinkFeeder::~AirPlaySinkFeeder() { stop(); }

void AirPlaySinkFeeder::push(const PCMBuffer& buffer) {
    const float peak = source_.push(buffer);
    std::lock_guard lock(lock_);
    lastPeak_ = peak;
    if (peak > silenceThreshold_) lastSoundAt_ = Clock::wallNow();
}

void AirPlaySinkFeeder::start() {
    {
        std::lock_guard lock(lock_);
        if (running_) return;
        running_ = true;
    }
    gateArmed_ = true;
    queue_ = std::make_unique<DispatchQueue>("AirPlay " + uid_);
    idle_ = std::make_unique<RepeatingTimer>(*queue_, kIdleStep, [this] { pass(); });
}

void AirPlaySinkFeeder::stop() {
    {
        std::lock_guard lock(lock_);
        running_ = false;
    }
    idle_.reset();
    queue_.reset();  // waits for a pass in progress
    source_.endCapture();
}

void AirPlaySinkFeeder::setVolume(double dB) {
    std::lock_guard lock(lock_);
    volumeDB_ = dB;
    volumeDirty_ = true;
}

void AirPlaySinkFeeder::rearm() {
    std::lock_guard lock(lock_);
    rearmRequested_ = true;
}

void AirPlaySinkFeeder::pass() {
    const WallTime now = Clock::wallNow();
    bool recent = false;
    {
        std::lock_guard lock(lock_);
        if (!running_) return;
        if (std::exchange(rearmRequested_, false)) gateArmed_ = true;
        recent = lastSoundAt_ && toSeconds(now - *lastSoundAt_) < silenceTimeout_;
    }
    if (recent && gateArmed_) {
        gateArmed_ = false;
        connect();
    } else if (!recent && !gateArmed_) {
        gateArmed_ = true;  // silence long enough: the next sound connects again
    }
}

void AirPlaySinkFeeder::connect() {
    source_.beginCapture();
    setState(State::connecting);
    const auto endpoint = resolve_ ? resolve_() : std::nullopt;
    source_.endCapture();
    if (!endpoint) {
        fail(State::unreachable, "kein Host für " + uid_ + " — Gerät nicht in Bonjour");
        return;
    }
    fail(State::unreachable,
         "Streaming an " + endpoint->host + ":" + std::to_string(endpoint->port) + " ist in dieser Version nicht möglich");
}

void AirPlaySinkFeeder::fail(State kind, const std::string& text) {
    {
        std::lock_guard lock(lock_);
        lastError_ = text;
    }
    FWLog::warn(FWLog::Category::airplay, "[" + uid_ + "] " + std::string(toRaw(kind)) + ": " + text);
    setState(kind);
}

void AirPlaySinkFeeder::setState(State state) {
    {
        std::lock_guard lock(lock_);
        state_ = state;
    }
    if (onStateChange) onStateChange(state);
}

AirPlaySinkFeeder::State AirPlaySinkFeeder::state() const {
    std::lock_guard lock(lock_);
    return state_;
}

float AirPlaySinkFeeder::lastPeak() const {
    std::lock_guard lock(lock_);
    return lastPeak_;
}

std::optional<std::string> AirPlaySinkFeeder::lastError() const {
    std::lock_guard lock(lock_);
    return lastError_;
}

std::optional<double> AirPlaySinkFeeder::secondsSinceSound() const {
    std::lock_guard lock(lock_);
    if (!lastSoundAt_) return std::nullopt;
    return toSeconds(Clock::wallNow() - *lastSoundAt_);
}

double AirPlaySinkFeeder::volumeDB() const {
    std::lock_guard lock(lock_);
    return volumeDB_;
}

float AirPlaySinkFeeder::silenceThreshold() const {
    std::lock_guard lock(lock_);
    return silenceThreshold_;
}

void AirPlaySinkFeeder::setSilenceThreshold(float threshold) {
    std::lock_guard lock(lock_);
    silenceThreshold_ = threshold;
}

}  // namespace fw
