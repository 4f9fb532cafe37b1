// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Foundation/ClockAnimationDriver.hpp"

#include <chrono>

#include "Foundation/Clock.hpp"

namespace fw {

ClockAnimationDriver::ClockAnimationDriver() : origin_(Clock::now()), last_(origin_) {
    frames_.setTimerType(Qt::PreciseTimer);
    frames_.setInterval(16);
    connect(&frames_, &QTimer::timeout, this, [this] { advance(); });
    install();
}

ClockAnimationDriver::~ClockAnimationDriver() { uninstall(); }

qint64 ClockAnimationDriver::elapsed() const {
    const MonoTime now = Clock::now();
    // A clock set back (each test starts a virtual clock of its own) takes the origin with it: Qt's
    // animation time never runs backwards, or every running animation would stand still.
    if (now < last_) origin_ -= last_ - now;
    last_ = now;
    return std::chrono::duration_cast<std::chrono::milliseconds>(now - origin_).count();
}

void ClockAnimationDriver::start() {
    // Qt adds the time it had reached to what a driver reports since its start: counted from the
    // program's start instead, every animation after the first pause would jump to its end.
    origin_ = last_ = Clock::now();
    if (!Clock::isVirtual()) frames_.start();
    QAnimationDriver::start();
}

void ClockAnimationDriver::stop() {
    frames_.stop();
    QAnimationDriver::stop();
}

}  // namespace fw
