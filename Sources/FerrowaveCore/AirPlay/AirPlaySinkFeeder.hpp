// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "FerrowaveCore/AirPlay/AirPlayClockShare.hpp"
#include "FerrowaveCore/AirPlay/AirPlayPacketSource.hpp"
#include "FerrowaveCore/AirPlay/AirPlaySilenceGate.hpp"
#include "Foundation/Time.hpp"

namespace fw {

class DispatchQueue;
class PCMBuffer;
class RAOPSender;

/// One AirPlay receiver a running patch plays to. The engine's output tap feeds it; when sound begins,
/// its speaker queue ("AirPlay <uid>") connects to the receiver and streams to it on the patch's shared
/// clock, one packet when each falls due, sends volume changes, and tears the session down after
/// `silenceTimeout` seconds without sound. Its state (waiting for sound, connecting, playing, busy,
/// unreachable) goes to the state callback: busy only when the receiver answers that another sender holds
/// it. After busy or unreachable it tries again when sound comes back after a silence, at once after
/// rearm(), and at once when the resolver finds the receiver again after it was gone, at a new address or
/// announced anew (a restart, which the list may never show as a gap). An unreachable receiver that stays
/// listed as it was is also tried again after 3 s, then after twice as long each time up to a minute, while
/// the sound goes on: it may have come back between two looks. A session that plays is never disturbed.
///
/// Which of the tap's audio each packet plays is the clock share's to say, the same for every receiver
/// of the patch: a session starts with a cushion of audio in hand that the share keeps by following the
/// engine's clock. When the tap falls behind even so, a packet waits for its audio rather than going out
/// with silence, for as long as the receiver can still play it in time.
class AirPlaySinkFeeder {
public:
    enum class State { waitingForSound, connecting, playing, busy, unreachable };
    static std::string_view toRaw(State state);
    static std::optional<State> stateFromRaw(std::string_view raw);

    struct Endpoint {
        /// Dotted IPv4 address.
        std::string host;
        std::uint16_t port = 0;
        /// Changes whenever the receiver is announced anew.
        std::uint64_t announcement = 0;
        friend bool operator==(const Endpoint&, const Endpoint&) = default;
    };
    /// The receiver's current address, or nothing. Called on the speaker queue.
    using Resolve = std::function<std::optional<Endpoint>()>;

    /// Nothing runs until start(). Thread: main queue.
    AirPlaySinkFeeder(std::string uid, std::int64_t channelOffset, double volumeDB, double silenceTimeout,
                      std::shared_ptr<AirPlayClockShare> clockShare, Resolve resolve);
    ~AirPlaySinkFeeder();
    AirPlaySinkFeeder(const AirPlaySinkFeeder&) = delete;
    AirPlaySinkFeeder& operator=(const AirPlaySinkFeeder&) = delete;

    /// Called after every state change, on the speaker queue. May be replaced while the speaker runs (a
    /// feeder that a new engine of the patch carries on). Thread: any.
    void setOnStateChange(std::function<void(State)> callback);

    /// The tap's buffer from `firstFrame` on, numbered by the clock share's advanceTap().
    /// Thread: the engine's tap (real time). Must not: allocate, log, throw, wait.
    void push(const PCMBuffer& buffer, std::int64_t position, std::uint32_t firstFrame = 0) noexcept;
    /// Thread: main queue.
    void start();
    /// Ends the speaker queue, cutting short any wait on the network, and returns within about 100 ms; a
    /// playing session is torn down and its clock released. The state stays as it was.
    /// Thread: main queue.
    void stop();
    /// Thread: any.
    void setVolume(double dB);
    /// Lets the next pass with sound connect again, while no session runs. Thread: any.
    void rearm();

    const std::string& uid() const noexcept { return uid_; }
    const std::shared_ptr<AirPlayClockShare>& clockShare() const noexcept { return clockShare_; }
    AirPlayPacketSource& source() noexcept { return source_; }
    /// Thread: any.
    State state() const;
    float lastPeak() const noexcept;
    std::optional<std::string> lastError() const;
    std::optional<double> secondsSinceSound() const noexcept;
    double volumeDB() const;
    float silenceThreshold() const noexcept;
    void setSilenceThreshold(float threshold) noexcept;

private:
    bool isRunning() const;
    std::optional<MonoTime> lastSoundAt() const noexcept;
    /// One pass of the speaker loop.
    void pass();
    void connectSession();
    void playPacket();
    void teardown();
    /// Disconnects the session, releases its clock and ends the capture.
    void endSession() noexcept;
    void idle();
    /// After a failure: re-arms the gate when the resolver finds the receiver again, or announced anew, or
    /// (unreachable only) when the next retry is due and it is listed.
    void watchForReturn();
    void fail(State kind, const std::string& text);
    /// The failure step for a session's error: busy when the receiver closed, else unreachable.
    void fail(const std::exception& error);
    void setState(State state);

    const std::string uid_;
    AirPlayPacketSource source_;
    const double silenceTimeout_;
    const std::shared_ptr<AirPlayClockShare> clockShare_;
    const Resolve resolve_;

    // Written by the tap, read anywhere.
    std::atomic<float> silenceThreshold_{0.0001f};
    std::atomic<float> lastPeak_{0};
    /// Monotonic nanoseconds; kNever before the first sound.
    std::atomic<std::int64_t> lastSoundAt_;
    /// Cuts the session's network waits short.
    std::atomic<bool> stopRequested_{false};

    std::mutex callbackLock_;
    std::function<void(State)> onStateChange_;  // guarded by callbackLock_, called without it

    mutable std::mutex lock_;
    // Guarded by lock_, held only to read or write them:
    State state_ = State::waitingForSound;
    std::optional<std::string> lastError_;
    double volumeDB_;
    bool volumeDirty_ = false;
    bool running_ = false;
    bool rearmRequested_ = false;

    // The speaker queue's own (and stop()'s, once the queue is gone).
    AirPlaySilenceGate gate_;
    std::unique_ptr<RAOPSender> session_;
    std::shared_ptr<AirPlayClock> clock_;
    std::uint64_t framesSent_ = 0;
    /// A failure left no session: the resolver is watched for the receiver's return.
    bool watching_ = false;
    /// Where the last attempt went (nothing when the receiver was not found), and what the resolver
    /// answered when last asked.
    std::optional<Endpoint> endpoint_;
    std::optional<Endpoint> lastSeen_;
    MonoTime nextLook_{};
    /// When an unreachable receiver that stays listed is tried again, and the wait after that attempt.
    std::optional<MonoTime> nextRetry_;
    Duration retryWait_;
    std::unique_ptr<DispatchQueue> queue_;
    /// The queue as its own passes reach it: set before the first pass, never written while one runs.
    DispatchQueue* speaker_ = nullptr;
};

}  // namespace fw
