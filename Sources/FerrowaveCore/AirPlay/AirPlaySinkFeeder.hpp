// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "FerrowaveCore/AirPlay/AirPlayClockShare.hpp"
#include "FerrowaveCore/AirPlay/AirPlayPacketSource.hpp"
#include "Foundation/Time.hpp"
#include "Foundation/UnfairLock.hpp"

namespace fw {

class DispatchQueue;
class PCMBuffer;
class RepeatingTimer;

/// One AirPlay receiver a running patch plays to: fed by the engine's output tap, it watches the
/// level and, when sound begins, connects to the receiver on its own speaker queue ("AirPlay <uid>"),
/// reporting its state through `onStateChange`.
///
/// This build has no network sender yet: a feeder finds its receiver through the resolver and, when it
/// cannot stream to it, reports the receiver unreachable with the reason; the patch's other outputs
/// play on unaffected.
class AirPlaySinkFeeder {
public:
    enum class State { waitingForSound, connecting, playing, busy, unreachable };
    static std::string_view toRaw(State state);
    static std::optional<State> stateFromRaw(std::string_view raw);

    struct Endpoint {
        std::string host;
        std::uint16_t port = 0;
        friend bool operator==(const Endpoint&, const Endpoint&) = default;
    };
    using Resolve = std::function<std::optional<Endpoint>()>;

    /// Thread: main queue. Nothing runs until start().
    AirPlaySinkFeeder(std::string uid, std::int64_t channelOffset, double volumeDB, double silenceTimeout,
                      std::shared_ptr<AirPlayClockShare> clockShare, Resolve resolve);
    ~AirPlaySinkFeeder();
    AirPlaySinkFeeder(const AirPlaySinkFeeder&) = delete;
    AirPlaySinkFeeder& operator=(const AirPlaySinkFeeder&) = delete;

    /// Called after every state change, on the speaker queue. Set before start().
    std::function<void(State)> onStateChange;

    /// Thread: the engine's tap thread.
    void push(const PCMBuffer& buffer);
    /// Thread: main queue.
    void start();
    /// Returns when the speaker queue has finished its work. Thread: main queue.
    void stop();
    /// Thread: any.
    void setVolume(double dB);
    void rearm();

    const std::string& uid() const noexcept { return uid_; }
    AirPlayPacketSource& source() noexcept { return source_; }
    /// Thread: any.
    State state() const;
    float lastPeak() const;
    std::optional<std::string> lastError() const;
    std::optional<double> secondsSinceSound() const;
    double volumeDB() const;
    float silenceThreshold() const;
    void setSilenceThreshold(float threshold);

private:
    void pass();
    void connect();
    void fail(State kind, const std::string& text);
    void setState(State state);

    const std::string uid_;
    AirPlayPacketSource source_;
    const double silenceTimeout_;
    std::shared_ptr<AirPlayClockShare> clockShare_;
    Resolve resolve_;

    mutable UnfairLock lock_;
    // Guarded by lock_:
    float silenceThreshold_ = 0.0001f;
    State state_ = State::waitingForSound;
    std::optional<std::string> lastError_;
    std::optional<WallTime> lastSoundAt_;
    float lastPeak_ = 0;
    double volumeDB_;
    bool volumeDirty_ = false;
    bool running_ = false;
    bool rearmRequested_ = false;

    // The speaker queue's own state.
    bool gateArmed_ = true;
    std::unique_ptr<DispatchQueue> queue_;
    std::unique_ptr<RepeatingTimer> idle_;
};

}  // namespace fw
