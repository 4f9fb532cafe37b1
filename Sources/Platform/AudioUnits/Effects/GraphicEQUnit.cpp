// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "AudioUnits/Effects/GraphicEQUnit.hpp"

#include <array>
#include <string>

#include "Accelerate/GlidingBiquad.hpp"

namespace fw {

namespace {

// Runs the audio in place through 31 peak filters in series and offers their gains, with a switch
// between ten and thirty-one bands, as parameters. bandSettings turns the current values into one
// filter's settings. The kernel calls it for all bands in prepare and reset, and again in each
// process call, so a moved parameter takes effect with the next block. The kernel reads by place
// in the table, so parameters() must list the gains first and the switch after them.
constexpr std::uint32_t bands = GraphicEQUnit::maximumBands;
// The number-of-bands parameter comes after the 31 band gains in the table.
constexpr std::size_t numberOfBandsIndex = bands;

constexpr std::array<float, 10> octaveBands{32, 64, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
constexpr std::array<float, 31> thirdOctaveBands{20,   25,   31.5f, 40,   50,   63,   80,    100,   125,  160,  200,
                                                 250,  315,  400,   500,  630,  800,  1000,  1250,  1600, 2000, 2500,
                                                 3150, 4000, 5000,  6300, 8000, 10000, 12500, 16000, 20000};

bool thirtyOne(const EffectParameters& p) { return p[numberOfBandsIndex] >= 0.5f; }

GlidingBiquad::Settings bandSettings(const EffectParameters& p, std::uint32_t band) {
    const bool many = thirtyOne(p);
    const bool used = many || band < octaveBands.size();
    // Each band is as wide as the spacing of the bands: one octave, or a third of one.
    const float q = qForBandwidth(many ? 1.0f / 3.0f : 1.0f);
    // With ten bands, filters 10 to 30 are marked unused. bandFrequency would give 0 for them, so
    // they get 1000 Hz instead.
    return {BiquadShape::peak, used ? GraphicEQUnit::bandFrequency(band, many) : 1000.0f, p[band], q, used};
}

class GraphicKernel final : public EffectKernel {
public:
    void prepare(const EffectParameters& p, double sampleRate, std::uint32_t, std::uint32_t) override {
        for (std::uint32_t b = 0; b < bands; ++b) bands_[b].prepare(static_cast<float>(sampleRate), bandSettings(p, b));
    }

    void reset(const EffectParameters& p) noexcept override {
        for (std::uint32_t b = 0; b < bands; ++b) bands_[b].reset(bandSettings(p, b));
    }

    void process(const EffectParameters& p, float* const* channels, std::uint32_t channelCount,
                 std::uint32_t frames) noexcept override {
        for (std::uint32_t b = 0; b < bands; ++b) {
            bands_[b].setTarget(bandSettings(p, b));
            bands_[b].process(channels, channelCount, frames);
        }
    }

private:
    std::array<GlidingBiquad, bands> bands_;
};

std::vector<EffectParameter> parameters() {
    using U = AudioUnitParameterUnit;
    std::vector<EffectParameter> table;
    for (std::uint32_t b = 0; b < bands; ++b)
        table.push_back(effectParameter(b, "band" + std::to_string(b), "Band " + std::to_string(b + 1), U::decibels,
                                        -20, 20, 0));
    // Its address is 10000 but its place is 31, right after the gains, where thirtyOne looks for
    // it.
    table.push_back(effectParameter(GraphicEQUnit::numberOfBands, "numberOfBands", "Number of Bands", U::indexed, 0,
                                    1, 0));
    return table;
}

}  // namespace

float GraphicEQUnit::bandFrequency(std::uint32_t band, bool thirtyOneBands) noexcept {
    // An index past the chosen table gives 0: band 10 is 200 Hz of thirty-one, but 0 of ten.
    if (thirtyOneBands) return band < thirdOctaveBands.size() ? thirdOctaveBands[band] : 0.0f;
    return band < octaveBands.size() ? octaveBands[band] : 0.0f;
}

GraphicEQUnit::GraphicEQUnit(const AudioComponentDescription& d, AudioComponentInstantiationOptions options)
    : EffectUnit(d, options, parameters(), std::make_unique<GraphicKernel>()) {}

}  // namespace fw
