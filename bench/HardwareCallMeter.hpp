// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <chrono>
#include <cstddef>

namespace fw::bench {

/// Counts the hardware-layer calls made while it lives and the time spent inside them, by serving the
/// hardware layer itself and handing every call on to the back end that served it before. Calls that
/// a call makes (listeners posting, nested transactions) are not counted twice.
/// Thread: made and destroyed on the main queue; calls are counted on any thread.
class HardwareCallMeter {
public:
    HardwareCallMeter();
    ~HardwareCallMeter();
    HardwareCallMeter(const HardwareCallMeter&) = delete;
    HardwareCallMeter& operator=(const HardwareCallMeter&) = delete;

    /// Starts counting afresh.
    void reset();
    std::size_t calls() const;
    /// Time spent inside the counted calls.
    std::chrono::nanoseconds inside() const;

private:
    class Forwarder;
    Forwarder* forwarder_;
};

}  // namespace fw::bench
