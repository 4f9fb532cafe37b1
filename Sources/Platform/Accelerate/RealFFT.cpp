// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "Accelerate/RealFFT.hpp"

#include <fftw3.h>

#include <cstring>
#include <mutex>

namespace fw {
namespace {

// FFTW's planner is not thread-safe; executing a finished plan is.
std::mutex& plannerMutex() {
    // A function-local static is initialised once even when several threads make their first call
    // together.
    static std::mutex mutex;
    return mutex;
}

}  // namespace

struct RealFFT::Plans {
    float* samples = nullptr;
    fftwf_complex* bins = nullptr;  // n/2 + 1 values
    fftwf_plan forward = nullptr;
    fftwf_plan inverse = nullptr;

    // Destroying a plan also touches the planner's shared state, hence the lock. The null checks
    // let a partly built set be released.
    ~Plans() {
        std::lock_guard lock(plannerMutex());
        if (forward) fftwf_destroy_plan(forward);
        if (inverse) fftwf_destroy_plan(inverse);
        fftwf_free(samples);
        fftwf_free(bins);
    }
};

std::unique_ptr<RealFFT> RealFFT::make(unsigned log2n) {
    if (log2n < 1 || log2n > 24) return nullptr;
    const std::size_t n = std::size_t{1} << log2n;
    // Must be declared before the lock: on an early return the lock is then released first, and
    // ~Plans can take the same non-recursive mutex without deadlocking.
    auto plans = std::make_unique<Plans>();
    std::lock_guard lock(plannerMutex());
    plans->samples = static_cast<float*>(fftwf_malloc(sizeof(float) * n));
    plans->bins = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * (n / 2 + 1)));
    if (!plans->samples || !plans->bins) return nullptr;
    // Estimated plans: made in microseconds and the same on every run, where measuring would stall the
    // caller for milliseconds to win little at these sizes.
    const int size = static_cast<int>(n);
    plans->forward =
        fftwf_plan_dft_r2c_1d(size, plans->samples, plans->bins, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
    plans->inverse =
        fftwf_plan_dft_c2r_1d(size, plans->bins, plans->samples, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
    if (!plans->forward || !plans->inverse) return nullptr;
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<RealFFT>(new RealFFT(std::move(plans), n));
}

RealFFT::RealFFT(std::unique_ptr<Plans> plans, std::size_t n) : plans_(std::move(plans)), n_(n) {}

RealFFT::~RealFFT() = default;

void RealFFT::forward(const float* samples, SplitComplex spectrum) noexcept {
    // The plan is tied to its own arrays and may overwrite its input, so the caller's samples are
    // copied in.
    std::memcpy(plans_->samples, samples, sizeof(float) * n_);
    fftwf_execute(plans_->forward);
    const fftwf_complex* bins = plans_->bins;
    const std::size_t half = n_ / 2;
    for (std::size_t k = 0; k < half; ++k) {
        spectrum.realp[k] = 2.0f * bins[k][0];
        spectrum.imagp[k] = 2.0f * bins[k][1];
    }
    // Must follow the loop, which writes imagp[0] at k = 0. That value is lost without harm, as
    // the 0 Hz term of real input has no imaginary part. For n = 8, bins[4][0] lands here.
    spectrum.imagp[0] = 2.0f * bins[half][0];
}

void RealFFT::inverse(SplitComplex spectrum, float* samples) noexcept {
    fftwf_complex* bins = plans_->bins;
    const std::size_t half = n_ / 2;
    bins[0][0] = spectrum.realp[0];
    bins[0][1] = 0.0f;
    // Starts at 1 because imagp[0] holds the Nyquist term, not an imaginary part of bin 0.
    for (std::size_t k = 1; k < half; ++k) {
        bins[k][0] = spectrum.realp[k];
        bins[k][1] = spectrum.imagp[k];
    }
    bins[half][0] = spectrum.imagp[0];
    bins[half][1] = 0.0f;
    // FFTW's inverse multiplies by n, and forward's doubling is still in the bins: eight samples
    // of 1 give realp[0] = 16 and come back as 16 each.
    fftwf_execute(plans_->inverse);
    std::memcpy(samples, plans_->samples, sizeof(float) * n_);
}

}  // namespace fw
