// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QAnimationDriver>
#include <QTimer>

#include "Foundation/Time.hpp"

namespace fw {

/// Drives Qt's animations from the program's clock (Clock::now()): in the running program a frame
/// timer advances them as the real clock moves; under virtual time they move only when a test
/// advances the clock and then calls tick(), so animated views are tested without waiting.
/// Thread: GUI thread.
class ClockAnimationDriver final : public QAnimationDriver {
public:
    /// Installs itself as the application's animation driver.
    ClockAnimationDriver();
    ~ClockAnimationDriver() override;

    qint64 elapsed() const override;

    /// Moves every running animation to the clock's current time. Nothing while none runs: Qt's
    /// advance would start the driver with no animation to stop it, and the next one would begin at
    /// Qt's reset origin and leap to its end on its first tick.
    void tick() {
        if (isRunning()) advance();
    }

protected:
    void start() override;
    void stop() override;

private:
    // Mutable: elapsed() follows a clock that is set back.
    mutable MonoTime origin_;
    mutable MonoTime last_;
    QTimer frames_;
};

}  // namespace fw
