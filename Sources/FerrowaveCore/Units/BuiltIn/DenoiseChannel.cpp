// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/Units/BuiltIn/DenoiseChannel.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Accelerate/VectorOps.hpp"
#include "AudioUnits/AUError.hpp"

namespace fw {
namespace {

// The unit caps its input at +80 dBFS; the noise tracking takes only ±100 (+40 dBFS), so that after a
// burst that loud its smoothed power falls back to the speech level within half a second.
constexpr float kInputLimit = 100.0f;

}  // namespace

// Each FIFO has room for one full render call plus a whole frame of 1024 samples, so samples left
// over from earlier calls fit beside the new ones.
SpectralChannel::SpectralChannel(std::uint32_t maxFrames)
    : fft_(RealFFT::make(log2n)), inFifo_(maxFrames + n, 0.0f), outFifo_(maxFrames + n, 0.0f) {
    if (!fft_) throw AUError::status(AUStatus::failedInitialization);
    for (std::size_t i = 0; i < n; ++i)
        window_[i] = 0.5f - 0.5f * std::cos(6.283185f * static_cast<float>(i) / static_cast<float>(n));
    // The window is applied before and after the transform, so its square is what overlaps. At
    // offset 0 the four values are 0, 0.5, 1 and 0.5, whose squares add up to 1.5. For a Hann
    // window at a quarter-frame hop this sum is the same at every offset, so one offset is enough,
    // and frameScale_ becomes 1/3072.
    const float overlapSum = window_[0] * window_[0] + window_[hop] * window_[hop] +
                             window_[2 * hop] * window_[2 * hop] + window_[3 * hop] * window_[3 * hop];
    // 2n undoes the gain of the forward and inverse transforms; the overlap sum that of the two windows.
    frameScale_ = 1.0f / (2.0f * static_cast<float>(n) * overlapSum);
    reset();
}

void SpectralChannel::reset() noexcept {
    inRing_.fill(0.0f);
    overlap_.fill(0.0f);
    pSmooth_.fill(0.0f);
    pMin_.fill(1e9f);
    pMin2_.fill(1e9f);
    frameIdx_ = 0;
    // Makes the next frame overwrite the power and minimum values of the bins it processes, so the
    // large starting minima never act as a noise floor.
    primed_ = false;
    inFifoCount_ = outFifoCount_ = 0;
}

void SpectralChannel::process(const float* input, float* output, std::size_t count, float strength) noexcept {
    // A block is taken whole or not at all.
    if (inFifoCount_ + count <= inFifo_.size()) {
        float* tail = inFifo_.data() + inFifoCount_;
        if (input)
            VectorOps::clean(input, kInputLimit, tail, count);
        else
            std::fill_n(tail, count, 0.0f);
        inFifoCount_ += count;
    }

    std::size_t consumed = 0;
    // Needs a full hop of input and room for a hop of output. With 600 samples waiting, two hops
    // run and 88 samples stay for the next call.
    while (inFifoCount_ - consumed >= hop && outFifoCount_ + hop <= outFifo_.size()) {
        std::memmove(inRing_.data(), inRing_.data() + hop, (n - hop) * sizeof(float));
        std::memcpy(inRing_.data() + (n - hop), inFifo_.data() + consumed, hop * sizeof(float));
        consumed += hop;
        processFrame(strength);
        // The first hop of overlap_ is complete now, because later frames start after it. The rest
        // moves forward, and the freed end is zeroed so that the next frame adds onto silence.
        std::memcpy(outFifo_.data() + outFifoCount_, overlap_.data(), hop * sizeof(float));
        outFifoCount_ += hop;
        std::memmove(overlap_.data(), overlap_.data() + hop, (n - hop) * sizeof(float));
        std::fill_n(overlap_.data() + (n - hop), hop, 0.0f);
    }
    if (consumed > 0) {
        inFifoCount_ -= consumed;
        std::memmove(inFifo_.data(), inFifo_.data() + consumed, inFifoCount_ * sizeof(float));
    }

    const std::size_t ready = std::min(outFifoCount_, count);
    if (output) {
        std::memcpy(output, outFifo_.data(), ready * sizeof(float));
        std::fill_n(output + ready, count - ready, 0.0f);
    }
    // The samples leave the FIFO even without an output buffer, otherwise it would fill up and
    // stop the loop above.
    outFifoCount_ -= ready;
    std::memmove(outFifo_.data(), outFifo_.data() + ready, outFifoCount_ * sizeof(float));
}

void SpectralChannel::processFrame(float strength) noexcept {
    VectorOps::multiply(inRing_.data(), window_.data(), work_.data(), n);
    fft_->forward(work_.data(), {realp_.data(), imagp_.data()});
    // Counted before the test, so the first window change falls on frame 64 and not on the priming
    // frame.
    ++frameIdx_;
    const bool windowStarts = frameIdx_ % noiseWindow == 0;

    // Bin 0 packs 0 Hz and Nyquist and passes unchanged.
    for (std::size_t k = 1; k < bins; ++k) {
        const float power = realp_[k] * realp_[k] + imagp_[k] * imagp_[k];
        if (!primed_) {
            pSmooth_[k] = pMin_[k] = pMin2_[k] = power;
        } else {
            pSmooth_[k] = pSmoothCoeff * pSmooth_[k] + (1.0f - pSmoothCoeff) * power;
            if (windowStarts) {
                // pMin_ covers the running window and pMin2_ the one before. A floor that has
                // risen is therefore followed once both windows have passed, after at most 128
                // frames.
                pMin2_[k] = pMin_[k];
                pMin_[k] = pSmooth_[k];
            } else if (pSmooth_[k] < pMin_[k]) {
                pMin_[k] = pSmooth_[k];
            }
        }
        // Taking the lower of the two keeps the floor from jumping to the current level when pMin_
        // has just restarted.
        const float noise = std::min(pMin_[k], pMin2_[k]);
        const float g = 1.0f - bias * overSub * noise / std::max(pSmooth_[k], 1e-20f);
        // Smoothed power at 80 times the floor gives g = 1 − 8/80 = 0.9, and at strength 0.5 a
        // gain of 0.95. At 8 times the floor or less, g is held at 0.08 and the gain is 0.54. A
        // floor of 0 gives g = 1, so the bin passes.
        const float gain = g >= 1.0f ? 1.0f : 1.0f - strength * (1.0f - std::max(g, gainFloor));
        realp_[k] *= gain;
        imagp_[k] *= gain;
    }
    // Set after the loop, because each bin of the first frame must still take the priming branch.
    primed_ = true;

    fft_->inverse({realp_.data(), imagp_.data()}, work_.data());
    VectorOps::scale(work_.data(), frameScale_, work_.data(), n);
    VectorOps::multiply(work_.data(), window_.data(), work_.data(), n);
    VectorOps::add(overlap_.data(), work_.data(), overlap_.data(), n);
}

}  // namespace fw
