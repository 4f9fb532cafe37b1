// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>

namespace fw {

/// One time line shared by every AirPlay receiver of a patch, so that they play in step. The first
/// receiver to stream creates the clock with `latencyFrames`; later ones join it.
class AirPlayClockShare {
public:
    explicit AirPlayClockShare(std::uint32_t latencyFrames) : latencyFrames_(latencyFrames) {}

    std::uint32_t latencyFrames() const noexcept { return latencyFrames_; }

private:
    std::uint32_t latencyFrames_;
};

}  // namespace fw
