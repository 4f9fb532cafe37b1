// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "AudioUnits/Effects/NBandEQUnit.hpp"

#include <array>
#include <cmath>
#include <string>

#include "Accelerate/GlidingBiquad.hpp"
#include "Accelerate/SmoothedValue.hpp"

namespace fw {

namespace {

// Passes the audio through sixteen second-order filters in series and then through a smoothed
// overall gain. The kernel sees the parameters as a flat table of 81 values, the global gain and
// then five rows of sixteen, and indexOf finds a band's value there. Each process call derives a
// band's settings afresh, sets them as the filter's target and runs that filter over the whole
// block before the next band starts. The order of Row and the order of the rows in parameters()
// must stay the same.
constexpr std::uint32_t bands = NBandEQUnit::numberOfBands;
constexpr float butterworthQ = 0.70710678f;

// The kernel reads parameters by their place in the table: the global gain, then five rows of bands.
enum Row : std::size_t { bypassRow, typeRow, frequencyRow, gainRow, bandwidthRow };
// Band 3's frequency is at 1 + 2 · 16 + 3 = 36, although its address is 3003.
std::size_t indexOf(Row row, std::uint32_t band) { return 1 + row * bands + band; }

// Bands start spread evenly over the audible range, one every 5/8 octave from 25 Hz.
float defaultFrequency(std::uint32_t band) { return 25.0f * std::pow(2.0f, 0.625f * static_cast<float>(band)); }

GlidingBiquad::Settings bandSettings(const EffectParameters& p, std::uint32_t band) {
    const float frequency = p[indexOf(frequencyRow, band)];
    const float gainDB = p[indexOf(gainRow, band)];
    const float q = qForBandwidth(p[indexOf(bandwidthRow, band)]);
    // The parameter says bypass, so its sense is turned round: the default of 1 gives a disabled
    // band.
    const bool enabled = p[indexOf(bypassRow, band)] < 0.5f;
    // The type is a float and is rounded to the nearest value, so 2.6 selects type 3. Parametric
    // (0) has no case of its own and takes the default branch. Bandwidth has no effect on the
    // Butterworth types and the plain shelves, which use the fixed Q.
    switch (static_cast<int>(std::lround(p[indexOf(typeRow, band)]))) {
        case NBandEQUnit::butterworthLowPass: return {BiquadShape::lowPass, frequency, 0, butterworthQ, enabled};
        case NBandEQUnit::butterworthHighPass: return {BiquadShape::highPass, frequency, 0, butterworthQ, enabled};
        case NBandEQUnit::resonantLowPass: return {BiquadShape::lowPass, frequency, 0, q, enabled};
        case NBandEQUnit::resonantHighPass: return {BiquadShape::highPass, frequency, 0, q, enabled};
        case NBandEQUnit::bandPass: return {BiquadShape::bandPass, frequency, 0, q, enabled};
        case NBandEQUnit::bandStop: return {BiquadShape::notch, frequency, 0, q, enabled};
        case NBandEQUnit::lowShelf: return {BiquadShape::lowShelf, frequency, gainDB, butterworthQ, enabled};
        case NBandEQUnit::highShelf: return {BiquadShape::highShelf, frequency, gainDB, butterworthQ, enabled};
        case NBandEQUnit::resonantLowShelf: return {BiquadShape::lowShelf, frequency, gainDB, q, enabled};
        case NBandEQUnit::resonantHighShelf: return {BiquadShape::highShelf, frequency, gainDB, q, enabled};
        default: return {BiquadShape::peak, frequency, gainDB, q, enabled};
    }
}

float linearGain(const EffectParameters& p) { return std::pow(10.0f, p[0] / 20.0f); }

class NBandKernel final : public EffectKernel {
public:
    void prepare(const EffectParameters& p, double sampleRate, std::uint32_t, std::uint32_t) override {
        for (std::uint32_t b = 0; b < bands; ++b) bands_[b].prepare(static_cast<float>(sampleRate), bandSettings(p, b));
        gain_.prepare(static_cast<float>(sampleRate), 0.01f);
        gain_.reset(linearGain(p));
    }

    void reset(const EffectParameters& p) noexcept override {
        for (std::uint32_t b = 0; b < bands; ++b) bands_[b].reset(bandSettings(p, b));
        gain_.reset(linearGain(p));
    }

    void process(const EffectParameters& p, float* const* channels, std::uint32_t channelCount,
                 std::uint32_t frames) noexcept override {
        for (std::uint32_t b = 0; b < bands; ++b) {
            bands_[b].setTarget(bandSettings(p, b));
            bands_[b].process(channels, channelCount, frames);
        }
        gain_.setTarget(linearGain(p));
        // A settled gain of exactly 1, which 0 dB gives, would leave the samples as they are, so
        // the multiplication is skipped.
        if (gain_.isSettled() && gain_.value() == 1.0f) return;
        // Each channel replays the same ramp from this copy. Without it the second channel would
        // begin where the first one ended, and the gain would advance once per channel instead of
        // once per block.
        const SmoothedValue start = gain_;
        for (std::uint32_t c = 0; c < channelCount; ++c) {
            gain_ = start;
            for (std::uint32_t i = 0; i < frames; ++i) channels[c][i] *= gain_.next();
        }
    }

private:
    std::array<GlidingBiquad, bands> bands_;
    SmoothedValue gain_;
};

std::vector<EffectParameter> parameters() {
    using U = AudioUnitParameterUnit;
    std::vector<EffectParameter> table{
        effectParameter(NBandEQUnit::globalGain, "globalGain", "Global Gain", U::decibels, -96, 24, 0)};
    const struct {
        NBandEQUnit::Parameter base;
        const char* identifier;
        const char* name;
        U unit;
        float min, max, def;
    } rows[] = {
        {NBandEQUnit::bypassBand, "bypassBand", "Bypass", U::boolean, 0, 1, 1},
        {NBandEQUnit::filterType, "filterType", "Filter Type", U::indexed, 0, 10, NBandEQUnit::parametric},
        {NBandEQUnit::frequency, "frequency", "Frequency", U::hertz, 20, 24000, 0},
        {NBandEQUnit::gain, "gain", "Gain", U::decibels, -96, 24, 0},
        {NBandEQUnit::bandwidth, "bandwidth", "Bandwidth", U::octaves, 0.05f, 5, 0.5f},
    };
    // Rows must be the outer loop: indexOf expects all sixteen bypass values before the first
    // filter type.
    for (const auto& row : rows)
        for (std::uint32_t b = 0; b < bands; ++b) {
            const std::string band = std::to_string(b);
            // Only frequency has a default per band, so the 0 in its row is not used: band 0
            // starts at 25 Hz, band 8 at 25 · 2^5 = 800 Hz.
            const float def = row.base == NBandEQUnit::frequency ? defaultFrequency(b) : row.def;
            table.push_back(effectParameter(row.base + b, row.identifier + band,
                                            std::string(row.name) + " " + std::to_string(b + 1), row.unit, row.min,
                                            row.max, def));
        }
    return table;
}

}  // namespace

NBandEQUnit::NBandEQUnit(const AudioComponentDescription& d, AudioComponentInstantiationOptions options)
    : EffectUnit(d, options, parameters(), std::make_unique<NBandKernel>()) {}

}  // namespace fw
