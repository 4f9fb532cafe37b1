// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/AirPlay/AirPlaySinkFeeder.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "CoreAudio/PCMBuffer.hpp"
#include "FerrowaveCore/AirPlay/DecimalText.hpp"
#include "FerrowaveCore/AirPlay/RAOPSender.hpp"
#include "FerrowaveCore/Logging/FWLog.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/DispatchQueue.hpp"

namespace fw {
namespace {

using Category = FWLog::Category;

// How often a speaker without a session looks at the level.
constexpr auto kIdleStep = std::chrono::milliseconds(20);
// How often a packet whose audio has not come yet looks again.
constexpr auto kWaitStep = std::chrono::milliseconds(2);
// How often the resolver is asked, after a failure, whether the receiver is back.
constexpr auto kLookStep = std::chrono::milliseconds(100);
// An unreachable receiver that stays listed is tried again after this, then after twice as long each
// time, up to the longest.
constexpr Duration kFirstRetry = std::chrono::seconds(3);
constexpr Duration kLongestRetry = std::chrono::seconds(60);
constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::min();

std::int64_t ticks(MonoTime time) noexcept {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}

/// Packets leave on time only if the speaker is not kept waiting behind ordinary work. Where the
/// system refuses, it runs at the ordinary priority.
void raiseSpeakerPriority() noexcept {
    if (Clock::isVirtual()) return;
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), -10);
}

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
    for (State s :
         {State::waitingForSound, State::connecting, State::playing, State::busy, State::unreachable})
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
      lastSoundAt_(kNever),
      volumeDB_(volumeDB),
      gate_{silenceTimeout, true},
      retryWait_(kFirstRetry) {}

AirPlaySinkFeeder::~AirPlaySinkFeeder() {
    stop();
}

// --- Any thread -------------------------------------------------------------------------------------

void AirPlaySinkFeeder::push(const PCMBuffer& buffer, std::int64_t position,
                             std::uint32_t firstFrame) noexcept {
    const float peak = source_.push(buffer, position, firstFrame);
    lastPeak_.store(peak, std::memory_order_relaxed);
    if (peak > silenceThreshold_.load(std::memory_order_relaxed))
        lastSoundAt_.store(ticks(Clock::now()), std::memory_order_release);
}

void AirPlaySinkFeeder::start() {
    {
        std::lock_guard lock(lock_);
        if (running_) return;
        running_ = true;
    }
    stopRequested_.store(false, std::memory_order_release);
    gate_ = AirPlaySilenceGate{silenceTimeout_, true};
    queue_ = std::make_unique<DispatchQueue>("AirPlay " + uid_);
    speaker_ = queue_.get();
    speaker_->async([this] {
        raiseSpeakerPriority();
        pass();
    });
}

void AirPlaySinkFeeder::stop() {
    {
        std::lock_guard lock(lock_);
        running_ = false;
    }
    stopRequested_.store(true, std::memory_order_release);
    // Ends after the pass in progress, whose network waits the stop request cuts short; what the
    // queue had not started yet is dropped, so the session's end is done here.
    queue_.reset();
    if (session_) endSession();
    source_.endCapture();
}

void AirPlaySinkFeeder::setOnStateChange(std::function<void(State)> callback) {
    std::lock_guard lock(callbackLock_);
    onStateChange_ = std::move(callback);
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

AirPlaySinkFeeder::State AirPlaySinkFeeder::state() const {
    std::lock_guard lock(lock_);
    return state_;
}

float AirPlaySinkFeeder::lastPeak() const noexcept {
    return lastPeak_.load(std::memory_order_relaxed);
}

std::optional<std::string> AirPlaySinkFeeder::lastError() const {
    std::lock_guard lock(lock_);
    return lastError_;
}

std::optional<MonoTime> AirPlaySinkFeeder::lastSoundAt() const noexcept {
    const std::int64_t at = lastSoundAt_.load(std::memory_order_acquire);
    if (at == kNever) return std::nullopt;
    return MonoTime(std::chrono::nanoseconds(at));
}

std::optional<double> AirPlaySinkFeeder::secondsSinceSound() const noexcept {
    const auto at = lastSoundAt();
    if (!at) return std::nullopt;
    return toSeconds(Clock::now() - *at);
}

double AirPlaySinkFeeder::volumeDB() const {
    std::lock_guard lock(lock_);
    return volumeDB_;
}

float AirPlaySinkFeeder::silenceThreshold() const noexcept {
    return silenceThreshold_.load(std::memory_order_relaxed);
}

void AirPlaySinkFeeder::setSilenceThreshold(float threshold) noexcept {
    silenceThreshold_.store(threshold, std::memory_order_relaxed);
}

bool AirPlaySinkFeeder::isRunning() const {
    std::lock_guard lock(lock_);
    return running_;
}

// --- The speaker queue ----------------------------------------------------------------------------

void AirPlaySinkFeeder::pass() {
    if (!isRunning()) {
        if (session_) endSession();
        source_.endCapture();
        return;
    }
    bool rearmed = false;
    {
        std::lock_guard lock(lock_);
        rearmed = std::exchange(rearmRequested_, false);
    }
    if (rearmed && !session_) gate_ = AirPlaySilenceGate{silenceTimeout_, true};
    if (watching_ && !session_) watchForReturn();

    const auto event = gate_.feed(lastSoundAt(), Clock::now());
    if (event == AirPlaySilenceGate::Event::silenceTimeout) {
        if (session_) teardown();
        idle();
    } else if (session_) {
        playPacket();
    } else if (event == AirPlaySilenceGate::Event::soundStarted) {
        connectSession();
    } else {
        idle();
    }
}

void AirPlaySinkFeeder::connectSession() {
    watching_ = false;
    source_.beginCapture();
    setState(State::connecting);
    const auto endpoint = resolve_ ? resolve_() : std::nullopt;
    endpoint_ = endpoint;
    if (!endpoint) {
        source_.endCapture();
        fail(State::unreachable, "kein Host für " + uid_ + " — Gerät nicht in Bonjour");
        idle();
        return;
    }

    auto sender = std::make_unique<RAOPSender>(
        std::make_shared<AirPlayClock>(),
        [uid = uid_](const std::string& line) { FWLog::debug(Category::airplay, "[" + uid + "] " + line); },
        &stopRequested_);
    bool acquired = false;
    try {
        sender->connect(endpoint->host, endpoint->port);
        double dB = 0;
        {
            std::lock_guard lock(lock_);
            volumeDirty_ = false;
            dB = volumeDB_;
        }
        sender->setVolume(dB);
        // The users are counted as the clock is joined: another receiver may join right after. The first
        // packet is due a cushion from now, so that the audio of that span is in hand before it; a late
        // joiner plays from the same place on the time line as the others.
        const auto cushion =
            static_cast<std::uint64_t>(std::ceil(AirPlayClockShare::cushionSeconds * RAOPAudio::sampleRate /
                                                 RAOPAudio::framesPerPacket) *
                                       RAOPAudio::framesPerPacket);
        const auto [clock, startFrame, users] = clockShare_->acquire(Clock::now(), cushion);
        acquired = true;
        sender->setClock(clock);
        sender->startStream(startFrame);
        session_ = std::move(sender);
        clock_ = clock;
        framesSent_ = startFrame;
        retryWait_ = kFirstRetry;
        setState(State::playing);
        FWLog::info(Category::airplay, "[" + uid_ + "] Uhr geteilt: Einstieg bei Frame " +
                                           std::to_string(startFrame) + ", Nutzer " + std::to_string(users));
        FWLog::info(Category::airplay, "[" + uid_ + "] spielt → " + endpoint->host + ":" +
                                           std::to_string(endpoint->port) + ", Tap-Rate " +
                                           decimalText(source_.inputSampleRate().value_or(0)) +
                                           " Hz → 44100 Hz");
    } catch (const std::exception& error) {
        sender->disconnect();
        if (acquired) clockShare_->release();
        source_.endCapture();
        // A stop ends the loop here, leaving the state as it is.
        if (!isRunning()) return;
        fail(error);
        idle();
        return;
    }
    speaker_->asyncAt(clock_->deadline(framesSent_), [this] { pass(); });
}

void AirPlaySinkFeeder::playPacket() {
    // An engine that falls behind delivers its audio late, not never: the packet waits for it while the
    // receiver can still play it in time, instead of going out with silence. What has not come by then
    // goes out as silence, faded.
    const AirPlayPacketPlan plan = clockShare_->plan(framesSent_);
    if (!source_.holds(plan) &&
        Clock::now() - clock_->deadline(framesSent_) < fromSeconds(clockShare_->lateLimitSeconds())) {
        speaker_->asyncAfter(kWaitStep, [this] { pass(); });
        return;
    }
    try {
        std::optional<double> volume;
        {
            std::lock_guard lock(lock_);
            if (std::exchange(volumeDirty_, false)) volume = volumeDB_;
        }
        if (volume) session_->setVolume(*volume);
        session_->send(source_.packet(plan));
        if (const auto played = source_.lastPlayed()) clockShare_->played(*played);
    } catch (const std::exception& error) {
        endSession();
        if (!isRunning()) return;
        fail(error);
        speaker_->async([this] { pass(); });
        return;
    }
    framesSent_ += RAOPAudio::framesPerPacket;
    // Paced on the shared clock: every receiver of the patch sends frame f at the same instant, and a
    // late speaker catches up without waiting.
    speaker_->asyncAt(clock_->deadline(framesSent_), [this] { pass(); });
}

void AirPlaySinkFeeder::teardown() {
    endSession();
    setState(State::waitingForSound);
    FWLog::info(
        Category::airplay,
        "[" + uid_ + "] " + std::to_string(static_cast<long long>(silenceTimeout_)) + " s Stille → TEARDOWN");
}

void AirPlaySinkFeeder::endSession() noexcept {
    if (session_) {
        session_->disconnect();
        session_.reset();
        clockShare_->release();
        clock_.reset();
    }
    source_.endCapture();
}

void AirPlaySinkFeeder::idle() {
    speaker_->asyncAfter(kIdleStep, [this] { pass(); });
}

void AirPlaySinkFeeder::watchForReturn() {
    const MonoTime now = Clock::now();
    if (now < nextLook_) return;
    nextLook_ = now + kLookStep;
    auto endpoint = resolve_ ? resolve_() : std::nullopt;
    // Listed again after it was gone, at another address or announced anew: worth a new attempt while the
    // sound goes on. Still listed as it was, an unreachable one is tried again when its retry is due.
    const bool returned = endpoint && endpoint != lastSeen_;
    const bool due = endpoint && nextRetry_ && now >= *nextRetry_;
    const bool wasListed = lastSeen_.has_value();
    lastSeen_ = std::move(endpoint);
    if (!returned && !due) return;
    // Which of them brings the receiver back, as the log tells it.
    FWLog::debug(Category::airplay, "[" + uid_ + "] neuer Versuch — " +
                                        std::string(!returned   ? "Wiederholung fällig"
                                                    : wasListed ? "neu angekündigt"
                                                                : "wieder im Netz"));
    gate_ = AirPlaySilenceGate{silenceTimeout_, true};
}

void AirPlaySinkFeeder::fail(State kind, const std::string& text) {
    watching_ = true;
    lastSeen_ = endpoint_;
    nextLook_ = Clock::now() + kLookStep;
    // A busy receiver is another sender's until the sound pauses or the user asks.
    nextRetry_.reset();
    if (kind == State::unreachable) {
        nextRetry_ = Clock::now() + retryWait_;
        retryWait_ = std::min<Duration>(2 * retryWait_, kLongestRetry);
    }
    {
        std::lock_guard lock(lock_);
        lastError_ = text;
    }
    FWLog::warn(Category::airplay, "[" + uid_ + "] " + std::string(toRaw(kind)) + ": " + text);
    setState(kind);
}

void AirPlaySinkFeeder::fail(const std::exception& error) {
    // Busy only when the receiver says so; a connection it closed or reset (it ended or restarted) is as
    // unreachable as any other failure.
    const auto* failure = dynamic_cast<const RAOPFailure*>(&error);
    fail(failure && failure->isBusyAnswer() ? State::busy : State::unreachable,
         failure ? failure->description() : error.what());
}

void AirPlaySinkFeeder::setState(State state) {
    {
        std::lock_guard lock(lock_);
        state_ = state;
    }
    std::function<void(State)> callback;
    {
        std::lock_guard lock(callbackLock_);
        callback = onStateChange_;
    }
    if (callback) callback(state);
}

}  // namespace fw
