// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "Accelerate/Biquad.hpp"
#include "Accelerate/RealFFT.hpp"
#include "AudioUnits/AURenderTypes.hpp"
#include "CoreAudio/AudioFormat.hpp"
#include "FerrowaveCore/Units/BuiltIn/EQBand.hpp"
#include "FerrowaveCore/Units/BuiltIn/UnitShell.hpp"
#include "Foundation/UnfairLock.hpp"

namespace fw {

/// The render state of the equaliser, shared by the unit and its render block: the bands, the
/// coefficient hand-off to the render thread, the two channels' cascades and solo filters, and the
/// spectrum of the input.
///
/// The main queue computes coefficients and publishes them under a short lock; the render thread only
/// tries the lock at the top of each render call and keeps its coefficients when the lock is busy.
/// A change that keeps the number of sections and moves the bands by a drag's small steps keeps the
/// filters' state; one that changes what is heard (the section count, a band's kind or switch, a band
/// moved by more than an octave, a factor of two in Q or 6 dB, solo on or off or on another band)
/// crossfades from the old filters to the new ones. A render whose output is not finite is silenced and
/// the filters cleared.
class EqualizerState {
public:
    static constexpr std::size_t maxBands = 8;
    static constexpr std::size_t spectrumBinCount = 512;
    static constexpr unsigned analysisLog2n = 10;
    static constexpr std::size_t analysisSize = std::size_t{1} << analysisLog2n;
    /// Length of the crossfade when the filters heard are replaced (about 5 ms).
    static constexpr std::uint32_t crossfadeFrames = 256;

    EqualizerState();
    EqualizerState(const EqualizerState&) = delete;
    EqualizerState& operator=(const EqualizerState&) = delete;

    /// Keeps the first eight bands and hands their coefficients at `sampleRate` to the render thread.
    /// Thread: main queue.
    void setBands(const std::vector<EQBand>& bands, float sampleRate);
    /// The bands as last set. Thread: main queue.
    const std::vector<EQBand>& bands() const noexcept { return storedBands_; }

    /// Solos band `index` as a band-pass of 0 dB peak at its frequency (Q at least 0.7), whatever its
    /// kind, gain or enabled flag; an index that names no band ends solo. Thread: main queue.
    void setSolo(int index, float sampleRate);

    /// The latest spectrum, 512 display positions (0 = −80 dB or less, 1 = 0 dB or more): `into` is
    /// made 512 values long (zeros) if it is not, and left so while the unit is not allocated.
    /// Thread: main queue.
    void spectrum(std::vector<float>& into) const;

    /// Coefficients for the format's rate, the shell's buffers and the analysis. Throws what stops
    /// it; an FFT that cannot be set up only leaves the spectrum still.
    /// Thread: main queue, while the unit does not render.
    void allocate(std::uint32_t maxFrames, const AudioFormat& format);
    /// Frees the buffers and the analysis; bands and coefficients stay.
    void deallocate() noexcept;

    UnitShell& shell() noexcept { return shell_; }

    /// One render call: the shell's checks and pull, the coefficient hand-off, the analysis of the input
    /// and both channels through their cascades or solo filters, blended with the input by the shell's
    /// bypass crossfade.
    /// Thread: render thread (real time). Must not: allocate, log, throw, wait; lock_ is only tried.
    OSStatus render(AudioUnitRenderActionFlags* actionFlags, const AudioTimeStamp* timestamp,
                    AUAudioFrameCount frameCount, AudioBufferList* outputData,
                    const AURenderPullInputBlock* pullInput) noexcept;

private:
    /// Up to eight sections in series; none passes the signal.
    struct Cascade {
        std::array<Biquad, maxBands> sections{};
        std::size_t count = 0;

        void process(const float* in, float* out, std::size_t frames) noexcept;
    };

    /// Thread: render thread.
    void pullActiveCoeffs() noexcept;
    /// Silence in every filter, no crossfade running. Thread: render thread, or allocation.
    void clearFilters() noexcept;
    Cascade audible(const Cascade& active, const Biquad& solo) const noexcept;
    void filter(const float* in, float* out, Cascade& active, Biquad& solo, Cascade& fade,
                std::uint32_t frames) noexcept;
    void analyse(const float* inL, const float* inR, std::uint32_t frames) noexcept;
    void computeSpectrum() noexcept;

    // Main queue only.
    std::vector<EQBand> storedBands_;
    std::optional<std::pair<int, EQBand>> soloBand_;  // the band soloed, as it was then

    // What the main queue hands to the render thread, under lock_.
    UnfairLock lock_;
    Cascade coeffs_;
    bool coeffDirty_ = true;
    Biquad soloCoeff_;
    bool soloOn_ = false;
    bool soloMoved_ = false;   // solo passed from one band to another since the render thread last looked
    bool coeffsJump_ = false;  // a band changed by more than a drag's step since then

    // Render thread (and allocation).
    Cascade activeL_, activeR_;
    Biquad activeSoloL_, activeSoloR_;
    bool activeSoloOn_ = false;
    Cascade fadeL_, fadeR_;  // the filters faded out after a change of what is heard
    std::uint32_t fadeRemaining_ = 0;
    std::vector<float> fadeScratch_;
    UnitShell shell_;

    // Analysis, render thread; the spectrum buffers also read by spectrum().
    std::unique_ptr<RealFFT> fft_;
    std::vector<float> window_, aRing_, windowed_, realp_, imagp_;
    std::size_t aFill_ = 0;
    // Values are relaxed atomics: a reader slower than one analysis block may see a mix of two spectra
    // (display only), never a torn float.
    std::unique_ptr<std::atomic<float>[]> specA_, specB_;
    std::atomic<int> specActive_{0};  // 0: specA_ holds the latest spectrum, else specB_
};

}  // namespace fw
