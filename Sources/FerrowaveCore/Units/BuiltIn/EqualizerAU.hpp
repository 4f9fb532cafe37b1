// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <optional>
#include <vector>

#include "FerrowaveCore/Units/BuiltIn/BuiltInUnit.hpp"
#include "FerrowaveCore/Units/BuiltIn/EQBand.hpp"
#include "FerrowaveCore/Units/BuiltIn/EqualizerState.hpp"
#include "Foundation/Signal.hpp"

namespace fw {

/// The parametric equaliser ('aufx'/'neqz'/'Fwtc', "Ferrowave: Equalizer"): both channels through up
/// to eight bands, one band soloed as a band-pass on request, and a live spectrum of the input for the
/// editor. The bands are its whole state: no parameters, they travel in the full state.
class EqualizerAU final : public BuiltInUnit<EqualizerState> {
public:
    static constexpr const char* manufacturerCode = "Fwtc";
    static constexpr const char* subTypeCode = "neqz";
    static constexpr const char* componentName = "Ferrowave: Equalizer";
    /// Key of the bands in the full state: JSON data of the band array.
    static constexpr const char* bandsStateKey = "fwEQBand";
    static constexpr std::size_t spectrumBinCount = EqualizerState::spectrumBinCount;

    /// Registers the equaliser (at most once). Thread: any.
    static void registerUnit();

    EqualizerAU(const AudioComponentDescription& componentDescription,
                AudioComponentInstantiationOptions options);

    /// Thread: main queue (all of the editor's operations below).
    std::vector<EQBand> bands() const { return dsp().bands(); }
    /// Keeps the first eight bands; they take effect at the next render call.
    void setBands(const std::vector<EQBand>& bands);
    /// Told after every setBands(), whoever set them (an editor, a restored state, a preset), so that an
    /// open editor follows the unit.
    Signal<> bandsChanged;
    /// Solos band `index`; a negative index or one past the last band ends solo.
    void setSolo(int index);
    /// The latest 512 spectrum values (display positions 0…1; bin k is k × 48000 ÷ 1024 Hz).
    void spectrum(std::vector<float>& into) const { dsp().spectrum(into); }
    /// The rate the coefficients are computed for.
    float eqSampleRate() const noexcept { return static_cast<float>(processingFormat().sampleRate); }

    bool canProcessInPlace() const override { return true; }
    /// Filters only: their ringing dies away with their output.
    double tailTime() const override { return 0; }

    /// The base class's state plus the bands under "fwEQBand" (left out when they cannot be encoded).
    std::optional<PlistDictionary> fullState() const override;
    /// The base class restores its part; bands that decode replace the current ones, their gains held to
    /// ±EQBand::maxGainDB; anything else under "fwEQBand" (or nothing) leaves them as they are.
    bool setFullState(const std::optional<PlistDictionary>& state) override;
};

}  // namespace fw
