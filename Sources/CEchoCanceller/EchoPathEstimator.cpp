// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "CEchoCanceller/EchoPathEstimator.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Accelerate/RealFFT.hpp"

namespace fw {
namespace {

constexpr int kHop = 160;  // 40 ms: four canceller frames
constexpr int kMaxLag = EchoPathEstimator::kMaxDelayMs * EchoPathEstimator::kAnalysisRate / 1000;
// Every hop correlates the last 320 ms of microphone against the last second of reference. A shorter
// stretch of microphone leaves chance likeness with the newest reference standing as a false peak near lag
// zero, which the phase transform makes as tall as a real echo.
constexpr int kMicBlock = 1280;
constexpr unsigned kLog2FFTSize = 12;
constexpr int kFFTSize = 1 << kLog2FFTSize;
static_assert(kMicBlock + kMaxLag <= kFFTSize, "the correlation must not wrap around");

// Speech carries its delay cues between 100 Hz and 1.8 kHz; outside that band the phase is mostly noise.
constexpr std::size_t kLowBin = 100 * kFFTSize / EchoPathEstimator::kAnalysisRate;
constexpr std::size_t kHighBin = 1800 * kFFTSize / EchoPathEstimator::kAnalysisRate;
constexpr std::size_t kBandBins = kHighBin - kLowBin + 1;

float forgetPerHop(double seconds) {
    return static_cast<float>(
        std::exp(-static_cast<double>(kHop) / EchoPathEstimator::kAnalysisRate / seconds));
}
// The long memory (a second) gives a clear, steady peak; the short one (a fifth of a second) notices soon
// that the path has changed, which the long one, whose spectrum is dominated by the old path wherever the
// newer talk is quiet, would take a second or more to show.
const float kSlowForget = forgetPerHop(1.0);
const float kFastForget = forgetPerHop(0.2);

// A hop counts as far-end sound above −60 dBFS mean power; quieter hops are left out, pauses included.
constexpr double kActivePower = 1e-6;
// A third of a second of far-end sound before the first answer.
constexpr int kMinActiveHops = 8;
// The peak must stand this far above the correlation's RMS over all lags (uncorrelated signals reach 4 to
// 6) and stay within a millisecond over three evaluations.
constexpr float kMinSharpness = 8.0f;
constexpr int kStableEvaluations = 3;
constexpr int kStableTolerance = EchoPathEstimator::kAnalysisRate / 1000;
// The short memory overrules the long one when, three times running, its peak lies more than 10 ms away
// from the current delay and stands at least twice as high as the current delay does in it. Its peak may
// move between the direct sound and early reflections; the earliest of the three is kept.
constexpr int kChangeDistance = 10 * EchoPathEstimator::kAnalysisRate / 1000;
constexpr float kChangeDominance = 2.0f;

// A hop weighs by its level, but never more than four times the usual level: a burst of absurd samples
// would otherwise outweigh many seconds of talk.
constexpr double kMaxHopLevel = 4.0;

// Far beyond any real signal; keeps every sum and product finite.
constexpr float kClip = 1e4f;

float tame(float x) noexcept {
    return std::isfinite(x) ? std::clamp(x, -kClip, kClip) : 0.0f;
}

}  // namespace

std::unique_ptr<EchoPathEstimator> EchoPathEstimator::create(int sampleRate, int frameSize) {
    if (sampleRate < kAnalysisRate || sampleRate % kAnalysisRate != 0) return nullptr;
    const int reduction = sampleRate / kAnalysisRate;
    if (frameSize < reduction || frameSize % reduction != 0) return nullptr;
    auto fft = RealFFT::make(kLog2FFTSize);
    if (!fft) return nullptr;
    return std::unique_ptr<EchoPathEstimator>(new EchoPathEstimator(sampleRate, frameSize, std::move(fft)));
}

EchoPathEstimator::EchoPathEstimator(int sampleRate, int frameSize, std::unique_ptr<RealFFT> fft)
    : sampleRate_(sampleRate),
      frameSize_(frameSize),
      reduction_(sampleRate / kAnalysisRate),
      fft_(std::move(fft)),
      samples_(kFFTSize, 0.0f),
      realp_(kFFTSize / 2, 0.0f),
      imagp_(kFFTSize / 2, 0.0f),
      referenceHistory_(kFFTSize, 0.0f),
      micHistory_(kMicBlock, 0.0f),
      referenceHop_(kHop, 0.0f),
      micHop_(kHop, 0.0f),
      hopSpectrum_(kBandBins),
      slow_(kBandBins),
      fast_(kBandBins) {}

EchoPathEstimator::~EchoPathEstimator() = default;

void EchoPathEstimator::analyze(const float* const* reference, int channels, const float* mic) noexcept {
    const float share = 1.0f / static_cast<float>(std::max(channels, 1));
    for (int i = 0; i < frameSize_; ++i) {
        float r = 0.0f;
        for (int c = 0; c < channels; ++c) r += tame(reference[c][i]);
        r *= share;
        hopEnergy_ += static_cast<double>(r) * r;
        // Summing `reduction_` samples is the anti-alias filter: both signals pass the same one, and the
        // phase transform evens out its slope.
        referenceSum_ += r;
        micSum_ += tame(mic[i]);
        if (++summed_ < reduction_) continue;
        referenceHop_[static_cast<std::size_t>(hopFill_)] = static_cast<float>(referenceSum_);
        micHop_[static_cast<std::size_t>(hopFill_)] = static_cast<float>(micSum_);
        referenceSum_ = micSum_ = 0;
        summed_ = 0;
        if (++hopFill_ == kHop) finishHop();
    }
}

void EchoPathEstimator::finishHop() noexcept {
    hopFill_ = 0;
    std::memmove(referenceHistory_.data(), referenceHistory_.data() + kHop,
                 sizeof(float) * (kFFTSize - kHop));
    std::copy(referenceHop_.begin(), referenceHop_.end(), referenceHistory_.end() - kHop);
    std::memmove(micHistory_.data(), micHistory_.data() + kHop, sizeof(float) * (kMicBlock - kHop));
    std::copy(micHop_.begin(), micHop_.end(), micHistory_.end() - kHop);
    const bool active = hopEnergy_ / (kHop * reduction_) >= kActivePower;
    hopEnergy_ = 0;
    if (!active) return;

    fft_->forward(referenceHistory_.data(), {realp_.data(), imagp_.data()});
    for (std::size_t k = 0; k < kBandBins; ++k) hopSpectrum_[k] = bin(kLowBin + k);
    // The microphone's stretch sits at the end, beside the reference's newest samples: lag m of the
    // correlation pairs each microphone sample with the reference m samples earlier.
    std::fill_n(samples_.begin(), kFFTSize - kMicBlock, 0.0f);
    std::copy(micHistory_.begin(), micHistory_.end(), samples_.end() - kMicBlock);
    fft_->forward(samples_.data(), {realp_.data(), imagp_.data()});
    double referencePower = 0, micPower = 0;
    for (std::size_t k = 0; k < kBandBins; ++k) {
        referencePower += std::norm(std::complex<double>(hopSpectrum_[k]));
        micPower += std::norm(std::complex<double>(bin(kLowBin + k)));
    }
    const double level = std::sqrt(referencePower * micPower);
    const double ceiling = kMaxHopLevel * usualLevel_;
    float weight = 1.0f;
    if (usualLevel_ > 0 && level > ceiling) weight = static_cast<float>(ceiling / level);
    usualLevel_ =
        usualLevel_ > 0 ? kSlowForget * usualLevel_ + (1 - kSlowForget) * std::min(level, ceiling) : level;
    for (std::size_t k = 0; k < kBandBins; ++k) {
        const std::complex<float> cross = weight * (std::conj(hopSpectrum_[k]) * bin(kLowBin + k));
        slow_[k] = kSlowForget * slow_[k] + cross;
        fast_[k] = kFastForget * fast_[k] + cross;
    }
    if (activeHops_ < kMinActiveHops) ++activeHops_;
    evaluate();
}

EchoPathEstimator::Correlation EchoPathEstimator::correlate(const std::vector<std::complex<float>>& cross,
                                                            int lag) noexcept {
    // The phase transform: every frequency of the band counts alike.
    std::fill(realp_.begin(), realp_.end(), 0.0f);
    std::fill(imagp_.begin(), imagp_.end(), 0.0f);
    for (std::size_t k = 0; k < kBandBins; ++k) {
        const float magnitude = std::abs(cross[k]);
        if (magnitude <= 0.0f) continue;
        realp_[kLowBin + k] = cross[k].real() / magnitude;
        imagp_[kLowBin + k] = cross[k].imag() / magnitude;
    }
    fft_->inverse({realp_.data(), imagp_.data()}, samples_.data());

    Correlation result;
    float height = 0.0f;
    double sumSquares = 0;
    for (int m = 0; m < kMaxLag; ++m) {
        const float v = std::fabs(samples_[static_cast<std::size_t>(m)]);
        sumSquares += static_cast<double>(v) * v;
        if (v > height) height = v, result.peak = m;
    }
    const auto rms = static_cast<float>(std::sqrt(sumSquares / kMaxLag));
    if (rms > 0.0f) {
        result.sharpness = height / rms;
        if (lag >= 0 && lag < kMaxLag)
            result.support = std::fabs(samples_[static_cast<std::size_t>(lag)]) / rms;
    }
    return result;
}

void EchoPathEstimator::evaluate() noexcept {
    const int estimate = delaySamples_.load(std::memory_order_relaxed);
    const int lag = estimate < 0 ? -1 : estimate / reduction_;

    const Correlation slow = correlate(slow_, lag);
    if (activeHops_ >= kMinActiveHops && slow.sharpness >= kMinSharpness) {
        if (streak_ > 0 && std::abs(slow.peak - candidate_) <= kStableTolerance) {
            ++streak_;
        } else {
            candidate_ = slow.peak;
            streak_ = 1;
        }
        if (streak_ >= kStableEvaluations)
            delaySamples_.store(candidate_ * reduction_, std::memory_order_relaxed);
    } else {
        streak_ = 0;
    }
    if (lag < 0) return;

    const Correlation fast = correlate(fast_, lag);
    const bool moved = std::abs(fast.peak - lag) > kChangeDistance && fast.sharpness >= kMinSharpness &&
                       fast.sharpness >= kChangeDominance * fast.support;
    if (!moved) {
        changeStreak_ = 0;
        return;
    }
    changeCandidate_ = changeStreak_ == 0 ? fast.peak : std::min(changeCandidate_, fast.peak);
    if (++changeStreak_ < kStableEvaluations) return;
    // The long memory starts over from the short one, so it does not pull back to the old path.
    std::copy(fast_.begin(), fast_.end(), slow_.begin());
    candidate_ = changeCandidate_;
    streak_ = kStableEvaluations;
    changeStreak_ = 0;
    delaySamples_.store(candidate_ * reduction_, std::memory_order_relaxed);
}

}  // namespace fw
