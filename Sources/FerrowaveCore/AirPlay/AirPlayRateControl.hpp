// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

namespace fw {

/// The slow correction that keeps an AirPlay stream's cushion of audio in hand, as any network audio
/// sender has one: how much faster than the nominal ratio the stream reads the engine's output, from how
/// far the cushion is off its target. A proportional part answers the cushion's error, an integral part
/// learns how far the engine's clock drifts from the machine's. The correction stays within ±0.5 % (under
/// 9 cents) and moves by at most 0.1 % a second: the pitch glides too little and too slowly to be heard.
///
/// Thread: one at a time (the clock share's lock).
class AirPlayRateControl {
public:
    static constexpr double limit = 0.005;
    static constexpr double slewPerSecond = 0.001;

    /// `error`: the cushion minus its target, in seconds; `elapsed`: seconds since the last update.
    /// Returns the correction: 0.001 reads 0.1 % more input per stream frame.
    double update(double error, double elapsed) noexcept;
    double correction() const noexcept { return correction_; }
    /// A new stream: starts from the drift learned so far.
    void restart() noexcept;

private:
    double drift_ = 0;
    double correction_ = 0;
};

}  // namespace fw
