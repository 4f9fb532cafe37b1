// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstddef>
#include <memory>

#include "Accelerate/SplitComplex.hpp"

namespace fw {

/// The packed real FFT of n = 2^log2n samples, scaled as the platform's vector library scales it.
///
/// The spectrum of n real samples is n/2 split-complex values: bin k (1 ≤ k < n/2) holds twice the plain
/// DFT term X[k]; bin 0 packs the two real terms, 2·X[0] (0 Hz) in realp[0] and 2·X[n/2] (Nyquist) in
/// imagp[0]. The inverse is unscaled, so forward then inverse gives the samples times 2n.
///
/// The setup owns its plans and working memory: make it while preparing, never on an audio thread.
class RealFFT {
public:
    /// A setup for 2^log2n samples (log2n 1…24), or null when no plan can be made.
    /// Thread: any but a real-time one (planning is serialised process-wide).
    static std::unique_ptr<RealFFT> make(unsigned log2n);

    ~RealFFT();
    RealFFT(const RealFFT&) = delete;
    RealFFT& operator=(const RealFFT&) = delete;

    /// n, the number of samples of one transform.
    std::size_t size() const noexcept { return n_; }

    /// The spectrum of `samples` (n values) into `spectrum` (n/2 values each); `samples` is not changed.
    /// Thread: the setup's one user at a time (real time). Must not: allocate, log, throw, wait.
    void forward(const float* samples, SplitComplex spectrum) noexcept;

    /// The n samples of a packed `spectrum`, unscaled; `spectrum` is not changed.
    /// Thread: the setup's one user at a time (real time). Must not: allocate, log, throw, wait.
    void inverse(SplitComplex spectrum, float* samples) noexcept;

private:
    struct Plans;
    explicit RealFFT(std::unique_ptr<Plans> plans, std::size_t n);

    std::unique_ptr<Plans> plans_;
    std::size_t n_;
};

}  // namespace fw
