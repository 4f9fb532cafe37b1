// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>

#include "Foundation/UnfairLock.hpp"

namespace fw {

/// One time line shared by every AirPlay receiver of a patch, so that they play in step. The first
/// receiver to stream creates the clock with `latencyFrames`; later ones join it.
class AirPlayClockShare {
public:
    explicit AirPlayClockShare(std::uint32_t latencyFrames) : latencyFrames_(latencyFrames) {}

    std::uint32_t latencyFrames() const noexcept { return latencyFrames_; }
    /// Receivers streaming on the clock now. Thread: any.
    std::int64_t users() const;

private:
    mutable UnfairLock lock_;
    std::int64_t userCount_ = 0;  // guarded by lock_
    std::uint32_t latencyFrames_;
};

}  // namespace fw
