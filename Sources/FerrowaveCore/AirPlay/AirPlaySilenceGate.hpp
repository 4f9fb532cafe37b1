// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <optional>

#include "Foundation/Time.hpp"

namespace fw {

/// Turns the time of the last sound into two events: sound has started (the gate was armed), and
/// silence has lasted `timeout` (the gate was disarmed). Times are monotonic, so that a step of the
/// wall clock neither starts nor ends a session.
struct AirPlaySilenceGate {
    enum class Event { soundStarted, silenceTimeout };

    /// Seconds without sound before silence is reported; also how recent sound must be to count.
    double timeout = 10;
    /// Waiting for sound.
    bool isArmed = true;

    friend bool operator==(const AirPlaySilenceGate&, const AirPlaySilenceGate&) = default;

    std::optional<Event> feed(std::optional<MonoTime> lastSoundAt, MonoTime now) noexcept {
        const bool recent = lastSoundAt && toSeconds(now - *lastSoundAt) < timeout;
        if (recent && isArmed) {
            isArmed = false;
            return Event::soundStarted;
        }
        if (!recent && !isArmed) {
            isArmed = true;
            return Event::silenceTimeout;
        }
        return std::nullopt;
    }
};

}  // namespace fw
