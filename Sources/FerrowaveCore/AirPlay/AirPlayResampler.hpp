// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace fw {

/// Band-limited interpolation of stereo input at any fractional input position, for a stream at
/// 44.1 kHz. A stream's frames need not be evenly spaced in the input: every receiver of a patch reads
/// the same positions, so the ratio can follow the engine's clock and all of them stay on one time line.
///
/// A Kaiser-windowed sinc, flat to 20 kHz and at least 95 dB down from 22.05 kHz, stretched for input
/// faster than 44.1 kHz. Its coefficients are tabulated once per input rate and shared.
/// Thread: any; frameAt() is real time safe.
class AirPlayResampler {
public:
    /// Makes (or shares) the table for `inputRate`; allocates on first use of a rate.
    explicit AirPlayResampler(double inputRate);

    double inputRate() const noexcept { return inputRate_; }
    /// Input frames the kernel reads on either side of a position: frameAt() at position x reads the
    /// frames floor(x) − reach() + 1 … floor(x) + reach().
    int reach() const noexcept;

    /// The stereo frame at `position`, relative to index 0 of `left` and `right`, which must hold the
    /// frames reach() reads.
    void frameAt(const float* left, const float* right, double position, float& outLeft,
                 float& outRight) const noexcept;

    struct Kernel;

private:
    double inputRate_;
    std::shared_ptr<const Kernel> kernel_;
};

}  // namespace fw
