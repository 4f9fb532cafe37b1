// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/AirPlay/AirPlayClockShare.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "FerrowaveCore/AirPlay/NTP.hpp"
#include "Foundation/Clock.hpp"

namespace fw {
namespace {

constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::min();
// The map gets a new segment every 64 packets (half a second), the ratio corrected at each.
constexpr std::uint64_t kSteerFrames = 64 * RAOPAudio::framesPerPacket;
// The tap's earliest buffers are looked for in windows this long, the current and the one before.
constexpr std::int64_t kWindowNanos = 250'000'000;
// A tap silent this long is paused: the ratio holds until it delivers again.
constexpr std::int64_t kPausedNanos = 100'000'000;
// A stream this much ahead of its cushion throws the surplus away rather than read it faster for
// minutes; the ring holds 4 s.
constexpr double kSurplusSeconds = 2.0;

std::int64_t nanos(Duration d) noexcept {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
}

}  // namespace

AirPlayClockShare::AirPlayClockShare(std::uint32_t latencyFrames)
    : latencyFrames_(latencyFrames), epoch_(Clock::now()), lastTapAt_(kNever), windowStart_(kNever) {}

double AirPlayClockShare::lateLimitSeconds() const noexcept {
    return 2.0 * latencyFrames_ / RAOPAudio::sampleRate - 0.1;
}

double AirPlayClockShare::secondsAt(MonoTime time) const noexcept {
    return toSeconds(time - epoch_);
}

// --- The tap --------------------------------------------------------------------------------------

std::int64_t AirPlayClockShare::advanceTap(std::uint32_t frames, double sampleRate, MonoTime now) noexcept {
    const std::int64_t at = tapPosition_.load(std::memory_order_relaxed);
    const std::int64_t end = at + frames;
    tapPosition_.store(end, std::memory_order_release);
    if (sampleRate <= 0) return at;
    double rate = tapRate_.load(std::memory_order_relaxed);
    if (rate != sampleRate) tapRate_.store(rate = sampleRate, std::memory_order_relaxed);

    // A buffer cannot arrive before it was rendered, only later: the earliest arrivals show where the
    // engine's output stands, whatever the tap's jitter and pauses.
    const std::int64_t t = nanos(now - epoch_);
    const double best = static_cast<double>(end) - rate * static_cast<double>(t) / 1e9;
    const std::int64_t started = windowStart_.load(std::memory_order_relaxed);
    if (started == kNever || t - started > kWindowNanos) {
        previousBest_.store(windowBest_.load(std::memory_order_relaxed), std::memory_order_relaxed);
        windowBest_.store(best, std::memory_order_relaxed);
        windowStart_.store(t, std::memory_order_relaxed);
    } else if (best > windowBest_.load(std::memory_order_relaxed)) {
        windowBest_.store(best, std::memory_order_relaxed);
    }
    lastTapAt_.store(t, std::memory_order_release);
    return at;
}

std::optional<double> AirPlayClockShare::tapEstimate(MonoTime now) const noexcept {
    const std::int64_t last = lastTapAt_.load(std::memory_order_acquire);
    const double rate = tapRate_.load(std::memory_order_relaxed);
    if (last == kNever || rate <= 0 || nanos(now - epoch_) - last > kPausedNanos) return std::nullopt;
    const double best =
        std::max(windowBest_.load(std::memory_order_relaxed), previousBest_.load(std::memory_order_relaxed));
    return best + rate * secondsAt(now);
}

double AirPlayClockShare::nominalStep() const noexcept {
    const double rate = tapRate_.load(std::memory_order_relaxed);
    return (rate > 0 ? rate : 48000.0) / RAOPAudio::sampleRate;
}

// --- The clock ------------------------------------------------------------------------------------

AirPlayClockShare::Acquired AirPlayClockShare::acquire(MonoTime now, std::uint64_t leadFrames) {
    // Made outside the lock: a new clock is only published below, under it.
    auto fresh = std::make_shared<AirPlayClock>();
    fresh->setLatencyFrames(latencyFrames_);
    const MonoTime start = now + fromSeconds(static_cast<double>(leadFrames) / RAOPAudio::sampleRate);
    const double position = tapEstimate(now).value_or(static_cast<double>(tapPosition()));
    std::lock_guard lock(lock_);
    if (clock_ && userCount_ > 0) {
        ++userCount_;
        return {clock_, clock_->frameOffset(start), userCount_};
    }
    fresh->start(NTP::now() + NTP::duration(leadFrames, RAOPAudio::sampleRate), start);
    clock_ = std::move(fresh);
    userCount_ = 1;
    // Frame 0 plays the tap's output of now: by the time it is due, the lead's worth is in hand.
    control_.restart();
    map_.start(0, position, nominalStep() * (1 + control_.correction()));
    nextSteer_ = kSteerFrames;
    lastSteer_.reset();
    return {clock_, 0, 1};
}

void AirPlayClockShare::release() {
    std::shared_ptr<AirPlayClock> dropped;
    std::lock_guard lock(lock_);
    userCount_ = userCount_ > 0 ? userCount_ - 1 : 0;
    if (userCount_ == 0) {
        dropped = std::move(clock_);
        map_.clear();
    }
}

std::int64_t AirPlayClockShare::users() const {
    std::lock_guard lock(lock_);
    return userCount_;
}

// --- The stream map -------------------------------------------------------------------------------

AirPlayPacketPlan AirPlayClockShare::plan(std::uint64_t frame) {
    std::lock_guard lock(lock_);
    if (map_.isEmpty()) return {.position = static_cast<double>(tapPosition()), .step = nominalStep()};
    // The segment a packet begins is added by the first receiver to get there; a receiver far behind
    // the others finds it made. A receiver that skipped ahead does not make one per half second missed.
    if (frame >= nextSteer_ + 16 * kSteerFrames) nextSteer_ = frame / kSteerFrames * kSteerFrames;
    while (frame >= nextSteer_) {
        steer(nextSteer_);
        nextSteer_ += kSteerFrames;
    }
    return map_.plan(frame);
}

void AirPlayClockShare::played(double position) noexcept {
    double current = played_.load(std::memory_order_relaxed);
    while (position > current &&
           !played_.compare_exchange_weak(current, position, std::memory_order_relaxed)) {
    }
}

void AirPlayClockShare::steer(std::uint64_t frame) {
    const MonoTime now = Clock::now();
    const double rate = tapRate_.load(std::memory_order_relaxed);
    const auto tap = tapEstimate(now);
    // A paused tap says nothing of the engine's clock: the ratio holds.
    if (!clock_ || !tap || rate <= 0) return;
    const double elapsed = lastSteer_ ? std::min(toSeconds(now - *lastSteer_), 2.0) : 0.0;
    lastSteer_ = now;

    const double due = std::max(toSeconds(now - clock_->startTime()) * RAOPAudio::sampleRate, 0.0);
    const double step = map_.step(frame);
    const double dueAt = map_.position(static_cast<std::uint64_t>(due)) + (due - std::floor(due)) * step;
    const double cushion = (*tap - dueAt) / rate;
    const double nominal = nominalStep();

    // So late that the receivers could not play the audio due now even if it came at once, or so far
    // ahead that the ring would run over: the map jumps to a full cushion, never back to audio played.
    if (cushion < -(lateLimitSeconds() - 0.05) || cushion > kSurplusSeconds) {
        const double continued = map_.position(frame);
        const double target = *tap - cushionSeconds * rate + (static_cast<double>(frame) - due) * nominal;
        const double jump = std::max(target, played_.load(std::memory_order_relaxed)) - continued;
        map_.add(frame, nominal * (1 + control_.correction()), jump);
        return;
    }
    const double correction = control_.update(cushion - cushionSeconds, elapsed);
    map_.add(frame, nominal * (1 + correction));
}

std::optional<double> AirPlayClockShare::cushionNow() const {
    const MonoTime now = Clock::now();
    const auto tap = tapEstimate(now);
    const double rate = tapRate_.load(std::memory_order_relaxed);
    std::lock_guard lock(lock_);
    if (!clock_ || map_.isEmpty() || !tap || rate <= 0) return std::nullopt;
    const double due = std::max(toSeconds(now - clock_->startTime()) * RAOPAudio::sampleRate, 0.0);
    const double dueAt = map_.position(static_cast<std::uint64_t>(due)) +
                         (due - std::floor(due)) * map_.step(static_cast<std::uint64_t>(due));
    return (*tap - dueAt) / rate;
}

double AirPlayClockShare::rateCorrection() const {
    std::lock_guard lock(lock_);
    return control_.correction();
}

}  // namespace fw
