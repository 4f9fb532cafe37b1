// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <atomic>
#include <complex>
#include <cstddef>
#include <memory>
#include <vector>

namespace fw {

class RealFFT;

/// Finds the delay of an echo path: how much later the microphone hears what the loudspeaker reference
/// carries. Both signals are reduced to 4 kHz and cross-correlated with the phase transform (every
/// frequency weighted alike, so speech's pitch and formants do not smear the peak) over roughly the last
/// second of far-end sound, for lags up to half a second; a second, shorter memory notices a changed path.
///
/// It takes one canceller frame per call and does a bounded amount of work per call: every fourth frame
/// (40 ms) it runs up to four 4096-point FFTs; no call allocates. Frames without far-end sound are left out,
/// so pauses keep what was learnt.
class EchoPathEstimator {
public:
    static constexpr int kAnalysisRate = 4000;
    /// The longest delay it looks for.
    static constexpr int kMaxDelayMs = 500;

    /// Null unless `sampleRate` is a multiple of 4000 and `frameSize` a multiple of the reduction factor,
    /// or when no FFT plan can be made.
    /// Thread: not real time (allocates and plans).
    static std::unique_ptr<EchoPathEstimator> create(int sampleRate, int frameSize);

    ~EchoPathEstimator();
    EchoPathEstimator(const EchoPathEstimator&) = delete;
    EchoPathEstimator& operator=(const EchoPathEstimator&) = delete;

    /// Feeds one frame: `channels` reference pointers (their mean is the loudspeaker signal) and the
    /// microphone as it came, `frameSize` samples each. Non-finite and absurdly hot samples are tamed first.
    /// Thread: capture I/O thread (real time). Must not: allocate, log, throw, wait.
    void analyze(const float* const* reference, int channels, const float* mic) noexcept;

    /// The echo path's delay in samples at the input rate, or −1 while none has been found: where the echo
    /// is strongest, in a room the direct sound or a reflection soon after it. Thread: any.
    int delaySamples() const noexcept { return delaySamples_.load(std::memory_order_relaxed); }

    int sampleRate() const noexcept { return sampleRate_; }

private:
    EchoPathEstimator(int sampleRate, int frameSize, std::unique_ptr<RealFFT> fft);

    struct Correlation {
        int peak = 0;
        float sharpness = 0;  // the peak over the RMS of all lags
        float support = 0;    // the same measure at the lag asked for
    };

    void finishHop() noexcept;
    Correlation correlate(const std::vector<std::complex<float>>& cross, int lag) noexcept;
    std::complex<float> bin(std::size_t k) const noexcept { return {realp_[k], imagp_[k]}; }
    void evaluate() noexcept;

    int sampleRate_;
    int frameSize_;
    int reduction_;  // input samples per analysis sample
    std::unique_ptr<RealFFT> fft_;
    std::vector<float> samples_, realp_, imagp_;  // the transform's working memory

    std::vector<float> referenceHistory_, micHistory_;  // the last analysis samples, oldest first
    std::vector<float> referenceHop_, micHop_;
    std::vector<std::complex<float>> hopSpectrum_;  // this hop's reference, within the band
    std::vector<std::complex<float>> slow_;  // running sums of the cross spectrum within the band, about a
    std::vector<std::complex<float>> fast_;  // second and a fifth of a second long
    double referenceSum_ = 0, micSum_ = 0;   // the analysis sample being summed
    int summed_ = 0;
    int hopFill_ = 0;
    double hopEnergy_ = 0;
    double usualLevel_ = 0;  // of a hop's cross spectrum, followed like the long memory
    int activeHops_ = 0;
    int candidate_ = -1;
    int streak_ = 0;
    int changeCandidate_ = -1;
    int changeStreak_ = 0;
    std::atomic<int> delaySamples_{-1};
};

}  // namespace fw
