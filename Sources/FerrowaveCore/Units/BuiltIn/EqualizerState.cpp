// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/Units/BuiltIn/EqualizerState.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>

#include "Accelerate/VectorOps.hpp"

namespace fw {

// Filters two channels through a chain of bands or a single solo band, and measures the input's
// spectrum for display. The main queue computes coefficients and leaves them under a lock with a
// dirty flag. Each render call picks them up if the lock is free, cleans and analyses the input,
// then filters both channels. Where the change is large, the old filters run alongside the new
// ones for a short crossfade. The spectrum goes back the other way through two buffers and an
// atomic index.
void EqualizerState::Cascade::process(const float* in, float* out, std::size_t frames) noexcept {
    if (count == 0) {
        if (in != out) std::memcpy(out, in, frames * sizeof(float));
        return;
    }
    sections[0].process(in, out, frames);
    for (std::size_t s = 1; s < count; ++s) sections[s].process(out, out, frames);
}

namespace {

// A drag moves a band by small steps, which take over the running filter's state without a click. A
// bigger change at once (another kind, on or off, more than an octave, a factor of two in Q or 6 dB) is
// another filter: the old state would ring through it, so it is crossfaded to.
bool isJump(const EQBand& from, const EQBand& to, float sampleRate) {
    if (from.kind != to.kind || from.enabled != to.enabled) return true;
    // Both are off here, so both pass the signal unchanged, whatever their other values.
    if (!to.enabled) return false;
    // Both ends are clamped as the design clamps them, so only a change that reaches the filter
    // counts. At 48 kHz the top is 23520 Hz: a move from 20 to 50 kHz is 0.23 octaves here, not
    // 1.32, and is no jump. It also keeps zero and negative values out of the logarithm.
    const auto octaves = [](float a, float b, float low, float high) {
        return std::fabs(std::log2(std::clamp(b, low, high) / std::clamp(a, low, high)));
    };
    const float top = static_cast<float>(Biquad::highestShareOfRate) * sampleRate;
    return octaves(from.frequency, to.frequency, static_cast<float>(Biquad::lowestFrequency), top) > 1.0f ||
           octaves(from.q, to.q, Biquad::lowestQ, Biquad::highestQ) > 1.0f ||
           std::fabs(to.gainDB - from.gainDB) > 6.0f;
}

}  // namespace

// Only the bands are known here; their coefficients need a sample rate and come with allocate() or
// setBands().
EqualizerState::EqualizerState() : storedBands_(EQBand::defaults()) {}

void EqualizerState::setBands(const std::vector<EQBand>& bands, float sampleRate) {
    std::vector<EQBand> kept(bands.begin(),
                             bands.begin() + static_cast<std::ptrdiff_t>(std::min(bands.size(), maxBands)));
    // Computed before the lock is taken, so that it is held only for the copy and the render
    // thread seldom finds it busy.
    Cascade coefficients;
    coefficients.count = kept.size();
    for (std::size_t b = 0; b < kept.size(); ++b) coefficients.sections[b] = makeBiquad(kept[b], sampleRate);
    bool jumps = false;
    // Compared with the previous bands, so this must run before storedBands_ is replaced. Bands
    // added or removed are not compared: a changed count makes pullActiveCoeffs() crossfade by
    // itself.
    for (std::size_t b = 0; b < kept.size() && b < storedBands_.size(); ++b)
        jumps = jumps || isJump(storedBands_[b], kept[b], sampleRate);
    storedBands_ = std::move(kept);
    std::lock_guard lock(lock_);
    coeffs_ = coefficients;
    // Kept until the render thread takes it. A jump followed by a small step before the next
    // render call is still a jump for the filters then running.
    coeffsJump_ = coeffsJump_ || jumps;
    coeffDirty_ = true;
}

void EqualizerState::setSolo(int index, float sampleRate) {
    const bool on = index >= 0 && static_cast<std::size_t>(index) < storedBands_.size();
    Biquad solo;
    bool moved = false;
    if (on) {
        const EQBand& band = storedBands_[static_cast<std::size_t>(index)];
        solo =
            Biquad::design(BiquadShape::bandPass, band.frequency, 0.0f, std::max(band.q, 0.7f), sampleRate);
        // Set only when solo was already on: solo going on or off shows in soloOn_. The comparison
        // uses the band as it was when last soloed, so calling again for a band moved from 500 to
        // 1200 Hz (1.26 octaves) asks for a crossfade.
        moved = soloBand_ && (soloBand_->first != index || isJump(soloBand_->second, band, sampleRate));
        soloBand_ = {index, band};
    } else {
        soloBand_.reset();
    }
    std::lock_guard lock(lock_);
    if (on) soloCoeff_ = solo;
    soloOn_ = on;
    soloMoved_ = soloMoved_ || moved;
    coeffDirty_ = true;
}

void EqualizerState::spectrum(std::vector<float>& into) const {
    if (into.size() != spectrumBinCount) into.assign(spectrumBinCount, 0.0f);
    // The acquire pairs with the release in computeSpectrum(): a reader that sees the new index
    // also sees the values stored before it.
    const std::atomic<float>* published =
        (specActive_.load(std::memory_order_acquire) == 0 ? specA_ : specB_).get();
    if (!published) return;
    for (std::size_t k = 0; k < spectrumBinCount; ++k) into[k] = published[k].load(std::memory_order_relaxed);
}

void EqualizerState::allocate(std::uint32_t maxFrames, const AudioFormat& format) {
    deallocate();
    setBands(storedBands_, static_cast<float>(format.sampleRate));
    // Adopts the coefficients now, so the first render call has filters for this rate. Any
    // crossfade this starts is cancelled by clearFilters().
    pullActiveCoeffs();
    // Every allocation starts from silence: no crossfade and no filter state from an earlier run.
    clearFilters();
    // As long as the largest render call: the shell refuses more than maxFrames, so filter()
    // cannot run past its end.
    fadeScratch_.assign(maxFrames, 0.0f);
    shell_.allocate(maxFrames, format);

    fft_ = RealFFT::make(analysisLog2n);
    window_.resize(analysisSize);
    // A Hann window of period 1024: 0 at i = 0, 1 at i = 512, close to 0 at the last sample. It
    // fades the ends of each block, which keeps a tone from smearing over many bins.
    for (std::size_t i = 0; i < analysisSize; ++i)
        window_[i] =
            0.5f - 0.5f * std::cos(6.283185f * static_cast<float>(i) / static_cast<float>(analysisSize));
    aRing_.assign(analysisSize, 0.0f);
    windowed_.assign(analysisSize, 0.0f);
    realp_.assign(spectrumBinCount, 0.0f);
    imagp_.assign(spectrumBinCount, 0.0f);
    specA_ = std::make_unique<std::atomic<float>[]>(spectrumBinCount);
    specB_ = std::make_unique<std::atomic<float>[]>(spectrumBinCount);
    aFill_ = 0;
}

void EqualizerState::deallocate() noexcept {
    shell_.deallocate();
    fadeScratch_ = {};
    fft_.reset();
    window_ = {};
    aRing_ = {};
    windowed_ = {};
    realp_ = {};
    imagp_ = {};
    specA_.reset();
    specB_.reset();
    aFill_ = 0;
}

void EqualizerState::pullActiveCoeffs() noexcept {
    Cascade coefficients;
    Biquad solo;
    bool soloOn = false, soloMoved = false, jumps = false;
    {
        // Busy: the main queue is publishing; these coefficients stay until the next render call.
        std::unique_lock lock(lock_, std::try_to_lock);
        if (!lock.owns_lock() || !coeffDirty_) return;
        coefficients = coeffs_;
        solo = soloCoeff_;
        soloOn = soloOn_;
        // Taken and cleared together with the dirty flag under one lock, so a call that finds the
        // lock busy loses neither the coefficients nor the note that they jumped.
        soloMoved = std::exchange(soloMoved_, false);
        jumps = std::exchange(coeffsJump_, false);
        coeffDirty_ = false;
    }

    // Solo passing to another band is another filter heard, as much as solo going on or off: a crossfade,
    // not that band's coefficients over the other's state.
    const bool soloSwitches = soloOn != activeSoloOn_ || (soloOn && soloMoved);
    const bool cascadeResets = coefficients.count != activeL_.count || jumps;
    // A cascade replaced while solo stays on is not heard, so it needs no crossfade.
    if (soloSwitches || (cascadeResets && !activeSoloOn_)) {
        // The snapshot must come before the filters below are overwritten, and while activeSoloOn_
        // still tells what was heard until now. It copies the filter state too, so the old sound
        // runs on without a break.
        fadeL_ = audible(activeL_, activeSoloL_);
        fadeR_ = audible(activeR_, activeSoloR_);
        fadeRemaining_ = crossfadeFrames;
    }

    if (soloSwitches) {
        activeSoloL_ = activeSoloR_ = solo;
        activeSoloOn_ = soloOn;
    } else if (soloOn) {
        activeSoloL_.takeCoefficients(solo);
        activeSoloR_.takeCoefficients(solo);
    }

    if (cascadeResets) {
        // Done under solo as well, so the cascade holds the current bands when solo ends. The
        // published sections have never run, so both channels start from zero state.
        activeL_ = activeR_ = coefficients;
    } else {
        // Same sections: new coefficients over the running state, so a change of gain, frequency or
        // Q does not click.
        for (std::size_t s = 0; s < coefficients.count; ++s) {
            activeL_.sections[s].takeCoefficients(coefficients.sections[s]);
            activeR_.sections[s].takeCoefficients(coefficients.sections[s]);
        }
    }
}

void EqualizerState::clearFilters() noexcept {
    // With no frames left to fade, fadeL_ and fadeR_ are not run, and the next crossfade
    // overwrites them; they need no reset.
    fadeRemaining_ = 0;
    for (Cascade* cascade : {&activeL_, &activeR_})
        for (Biquad& section : cascade->sections) section.reset();
    activeSoloL_.reset();
    activeSoloR_.reset();
}

EqualizerState::Cascade EqualizerState::audible(const Cascade& active, const Biquad& solo) const noexcept {
    if (!activeSoloOn_) return active;
    // The solo filter is wrapped as a cascade of one section, so filter() can fade out either kind
    // with the same code.
    Cascade single;
    single.sections[0] = solo;
    single.count = 1;
    return single;
}

void EqualizerState::filter(const float* in, float* out, Cascade& active, Biquad& solo, Cascade& fade,
                            std::uint32_t frames) noexcept {
    // Only the filter that is heard runs; under solo the cascade's state stands still.
    if (activeSoloOn_)
        solo.process(in, out, frames);
    else
        active.process(in, out, frames);
    if (fadeRemaining_ == 0) return;

    float* old = fadeScratch_.data();
    // The input is read a second time after out has been written, so the two must be different
    // buffers. render() ensures it by passing the copy that cleanInput() made.
    fade.process(in, old, frames);
    const std::uint32_t fading = std::min(frames, fadeRemaining_);
    // The ramp continues over render calls. With calls of 100 frames, done is 0, 100 and 200; t
    // runs from 1/256 to 100/256, then to 200/256, and reaches 1 after 56 frames of the third
    // call, where only the new filter is left.
    const std::uint32_t done = crossfadeFrames - fadeRemaining_;
    for (std::uint32_t i = 0; i < fading; ++i) {
        const float t = static_cast<float>(done + i + 1) / static_cast<float>(crossfadeFrames);
        out[i] = old[i] + t * (out[i] - old[i]);
    }
}

void EqualizerState::analyse(const float* inL, const float* inR, std::uint32_t frames) noexcept {
    if (!fft_ || aRing_.size() != analysisSize) return;
    for (std::uint32_t i = 0; i < frames;) {
        // Fills at most to the end of the block, so a call may finish one block and begin the
        // next. With 700 samples held and 600 frames coming in, 324 complete the block and 276
        // start a new one.
        const std::size_t take = std::min<std::size_t>(frames - i, analysisSize - aFill_);
        float* ring = aRing_.data() + aFill_;
        for (std::size_t j = 0; j < take; ++j) ring[j] = (inL[i + j] + inR[i + j]) * 0.5f;
        aFill_ += take;
        i += static_cast<std::uint32_t>(take);
        if (aFill_ == analysisSize) {
            computeSpectrum();
            aFill_ = 0;
        }
    }
}

void EqualizerState::computeSpectrum() noexcept {
    VectorOps::multiply(aRing_.data(), window_.data(), windowed_.data(), analysisSize);
    fft_->forward(windowed_.data(), {realp_.data(), imagp_.data()});
    // Only the buffer the reader is not pointed at is written, then published.
    const int active = specActive_.load(std::memory_order_relaxed);
    std::atomic<float>* target = (active == 0 ? specB_ : specA_).get();
    for (std::size_t k = 0; k < spectrumBinCount; ++k) {
        float m = std::sqrt(realp_[k] * realp_[k] + imagp_[k] * imagp_[k]) * (1.0f / 1024.0f);
        if (!(m >= 1e-6f)) m = 1e-6f;  // NaN too
        // Maps −80 to 0 dB onto 0 to 1: a magnitude of 0.01 is −40 dB and gives 0.5. The floor of
        // 1e-6 is −120 dB, which clamps to 0 and keeps the logarithm finite.
        target[k].store(std::clamp((20.0f * std::log10(m) + 80.0f) / 80.0f, 0.0f, 1.0f),
                        std::memory_order_relaxed);
    }
    // Published last: the release makes every value stored above visible to a reader that loads
    // the new index.
    specActive_.store(active == 0 ? 1 : 0, std::memory_order_release);
}

OSStatus EqualizerState::render(AudioUnitRenderActionFlags* actionFlags, const AudioTimeStamp* timestamp,
                                AUAudioFrameCount frameCount, AudioBufferList* outputData,
                                const AURenderPullInputBlock* pullInput) noexcept {
    ShellChannels io;
    const OSStatus status = shell_.begin(actionFlags, timestamp, frameCount, outputData, pullInput, true, io);
    // On an error nothing below has run: new coefficients stay pending and a crossfade keeps its
    // place.
    if (status != AUStatus::noErr) return status;

    pullActiveCoeffs();
    shell_.cleanInput(io);
    // Runs before the output check and the bypass blend, so the spectrum shows the input even when
    // the unit is bypassed or has no output buffer.
    analyse(io.inL, io.inR, frameCount);
    if (io.hasOutput()) {
        filter(io.inL, io.outL, activeL_, activeSoloL_, fadeL_, frameCount);
        filter(io.inR, io.outR, activeR_, activeSoloR_, fadeR_, frameCount);
        // A section feeds its past output back, so one NaN would stay in its state and spoil every
        // later call. Clearing the filters also ends a running crossfade.
        if (shell_.silenceIfNotFinite(io)) clearFilters();
        shell_.blendBypass(io);
    }
    // Lowered once, after both channels, so that left and right use the same place in the ramp.
    // The minimum stops the unsigned count from wrapping: 56 left and 100 frames gives 0.
    fadeRemaining_ -= std::min(fadeRemaining_, frameCount);
    return AUStatus::noErr;
}

}  // namespace fw
