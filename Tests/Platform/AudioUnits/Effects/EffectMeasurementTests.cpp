// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <map>

#include "EffectHarness.hpp"
#include "Support/Audio/SpeechLike.hpp"

namespace fw {
namespace {

using namespace test;
using Settings = std::map<AUParameterAddress, AUValue>;

// Checks the effect units by their sound: each test sets parameters, renders a known signal
// through EffectHarness and compares gain, delay, decay or frequency with a figure worked out
// independently or stated by the unit. configured() applies the settings before the harness
// allocates resources and returns the same unit, so calls can be nested. Steady-state measurements
// skip the start of the output, and tests that compare samples or energies shift the output by the
// unit's latency first. Where a test keeps its unit pointer, it can read latency() after the run.
std::shared_ptr<AudioUnit> configured(std::shared_ptr<AudioUnit> unit, const Settings& settings) {
    for (const auto& [address, value] : settings) unit->parameterTree()->parameterWithAddress(address)->setValue(value);
    return unit;
}

/// The gain in dB a settled unit gives a sine of `frequency`.
double sineGainDB(std::shared_ptr<AudioUnit> unit, double frequency, float amplitude = 0.1f) {
    // 1.5 seconds, of which only the second half is measured, so the onset transient has died
    // away. Input and output use the same window, and a delay merely shifts the phase of a steady
    // tone.
    const std::size_t frames = 72000;
    const Samples input = sine(frequency, amplitude, frames);
    const Samples output = EffectHarness(std::move(unit)).run(input);
    return dB(rms(output, frames / 2, frames) / rms(input, frames / 2, frames));
}

/// The response in dB at `probe` of sections in series, as designed.
double designDB(std::initializer_list<Biquad> sections, double probe) {
    // Magnitudes of sections in series multiply, so their decibels add.
    double sum = 0;
    for (const Biquad& section : sections) sum += section.magnitudeDB(static_cast<float>(probe), static_cast<float>(kRate));
    return sum;
}

TEST(EffectMeasurements, FiltersAndEqualisersMatchTheirDesignWithinHalfADecibel) {
    using NB = NBandEQUnit;
    const float fs = static_cast<float>(kRate), humQ = qForBandwidth(0.15f);
    // The three notches overlap, so the expected value at 50 Hz is the sum of all three responses
    // there and not simply −30 dB.
    auto hum = [&](float f) { return Biquad::design(BiquadShape::peak, f, -30, humQ, fs); };
    auto humDB = [&](double probe) { return designDB({hum(50), hum(100), hum(150)}, probe); };
    // Band parameters are addressed as base plus zero-based band index. The bypass has to be
    // cleared for each band used, since bands start bypassed.
    const Settings brummen{{NB::bypassBand + 0, 0}, {NB::bypassBand + 1, 0}, {NB::bypassBand + 2, 0},
                           {NB::filterType + 0, 0}, {NB::filterType + 1, 0}, {NB::filterType + 2, 0},
                           {NB::frequency + 0, 50},  {NB::frequency + 1, 100}, {NB::frequency + 2, 150},
                           {NB::bandwidth + 0, 0.15f}, {NB::bandwidth + 1, 0.15f}, {NB::bandwidth + 2, 0.15f},
                           {NB::gain + 0, -30},      {NB::gain + 1, -30},      {NB::gain + 2, -30}};
    const Settings lowPassBand{{NB::bypassBand + 5, 0}, {NB::filterType + 5, NB::butterworthLowPass},
                               {NB::frequency + 5, 1000}};
    // One row per measurement. For the high-pass, 100 Hz lies a decade below the cut-off, where a
    // second-order slope has lost 40 dB, and 6 dB of resonance turns −3.01 into about 3 dB. The
    // graphic equaliser addresses its bands from zero, so address 6 is band 7; address 10000
    // selects the band count, with 1 for thirty-one bands.
    const struct {
        const char* what;
        std::shared_ptr<AudioUnit> (*make)();
        Settings settings;
        double probe, expectedDB;
    } cases[] = {
        {"high-pass: −3 dB at the cut-off", make<HighPassUnit>, {{0, 1000}, {1, 0}}, 1000, -3.01},
        {"high-pass: 12 dB per octave below", make<HighPassUnit>, {{0, 1000}, {1, 0}}, 100, -40},
        {"high-pass: 6 dB of resonance lifts the cut-off by 6 dB", make<HighPassUnit>, {{0, 800}, {1, 6}}, 800, 3.0},
        {"high-pass: pass band", make<HighPassUnit>, {{0, 80}, {1, 0}}, 2000, 0},
        {"low shelf: half its gain at the cut-off", make<LowShelfUnit>, {{0, 150}, {1, 8}}, 150, 4},
        {"low shelf: full gain far below", make<LowShelfUnit>, {{0, 200}, {1, -12}}, 20, -11.8},
        {"low shelf: flat above", make<LowShelfUnit>, {{0, 150}, {1, 8}}, 5000, 0},
        {"parametric: gain at the centre", make<ParametricEQUnit>, {{0, 3500}, {1, 1}, {2, 4}}, 3500, 4},
        {"parametric: cut at the centre", make<ParametricEQUnit>, {{0, 250}, {1, 1.2f}, {2, -5}}, 250, -5},
        {"N-band: hum notch at 50 Hz", make<NBandEQUnit>, brummen, 50, humDB(50)},
        {"N-band: hum notch at 150 Hz", make<NBandEQUnit>, brummen, 150, humDB(150)},
        {"N-band: hum notches leave the voice alone", make<NBandEQUnit>, brummen, 1000, 0},
        {"N-band: bands start bypassed", make<NBandEQUnit>, {{NB::gain + 8, -20}}, 1000, 0},
        {"N-band: Butterworth low-pass band", make<NBandEQUnit>, lowPassBand, 1000, -3.01},
        {"N-band: Butterworth low-pass band, a decade up", make<NBandEQUnit>, lowPassBand, 10000,
         designDB({Biquad::design(BiquadShape::lowPass, 1000, 0, 0.70710678f, fs)}, 10000)},
        {"N-band: global gain", make<NBandEQUnit>, {{NB::globalGain, -6}}, 1000, -6},
        {"graphic, ten bands: band 7 is 2 kHz", make<GraphicEQUnit>, {{6, 6}}, 2000, 6},
        {"graphic, ten bands: band 1 is 32 Hz", make<GraphicEQUnit>, {{0, -8}}, 32, -8},
        {"graphic, thirty-one bands: band 18 is 1 kHz", make<GraphicEQUnit>, {{10000, 1}, {17, -6}}, 1000, -6},
        {"graphic, ten bands: bands 11 to 31 are not used", make<GraphicEQUnit>, {{17, -6}}, 1000, 0},
    };
    // A fresh unit per row keeps filter state and settings from leaking into the next one, and the
    // row's text names it in a failure.
    for (const auto& c : cases)
        EXPECT_NEAR(sineGainDB(configured(c.make(), c.settings), c.probe), c.expectedDB, 0.5) << c.what;
}

TEST(EffectMeasurements, TheCompressorSqueezesAboveItsThresholdAndTheExpanderCutsBelowIts) {
    using D = DynamicsProcessorUnit;
    // Levels are peak dBFS. In the first row −4 lies 16 dB over −20; at 4:1 that leaves 4 dB over,
    // an output of −16 and so a gain of −12. In the expander row −50 lies 10 dB under −40; at 2:1
    // that becomes 20 dB under, a gain of −10. Rows with an expansion ratio of 1 keep the expander
    // out of the result.
    const struct {
        const char* what;
        float threshold, headRoom, expansionRatio, expansionThreshold, masterGain;
        float inputPeakDB, expectedGainDB;
    } cases[] = {
        {"16 dB over a −20 dB threshold at 4:1 comes out 4 dB over it", -20, 5, 1, -100, 0, -4, -12},
        {"Ausgleich at its middle: −18 dB threshold, 5 dB head room, +4 dB", -18, 5, 1, -100, 4, -6, -4.8f},
        {"below the threshold nothing changes", -20, 5, 1, -100, 0, -30, 0},
        {"master gain alone", -20, 5, 1, -100, 6, -30, 6},
        {"10 dB under a −40 dB expansion threshold at 2:1 loses another 10 dB", -20, 5, 2, -40, 0, -50, -10},
        {"above the expansion threshold the expander rests", -20, 5, 2, -40, 0, -30, 0},
    };
    for (const auto& c : cases) {
        const auto unit = configured(make<D>(), {{D::threshold, c.threshold},
                                                   {D::headRoom, c.headRoom},
                                                   {D::expansionRatio, c.expansionRatio},
                                                   {D::expansionThreshold, c.expansionThreshold},
                                                   {D::masterGain, c.masterGain}});
        // Turns the peak level into a linear amplitude: −4 dB is about 0.63 and −30 dB about
        // 0.032.
        EXPECT_NEAR(sineGainDB(unit, 1000, std::pow(10.0f, c.inputPeakDB / 20)), c.expectedGainDB, 0.5) << c.what;
    }
}

TEST(EffectMeasurements, TheLimiterNeverExceedsItsCeilingAndLeavesQuietSoundAlone) {
    const std::size_t frames = 48000;
    Samples input = sine(1000, 0.1f, frames);
    // 0.1 times 40 is a peak of 4, and the 12 dB pre-gain raises that roughly fourfold again.
    for (std::size_t i = 12000; i < 24000; ++i) input[i] *= 40;  // +12 dBFS for a quarter second
    for (const float preGain : {0.0f, 12.0f}) {
        const auto unit = configured(make<PeakLimiterUnit>(), {{PeakLimiterUnit::preGain, preGain}});
        const Samples output = EffectHarness(unit).run(input);
        // Taken over the whole output, so an overshoot at the start of the burst would show as
        // well.
        EXPECT_LE(peak(output), PeakLimiterUnit::ceiling) << preGain;
        // The lower bound keeps a limiter that merely turns everything down from passing.
        EXPECT_GT(peak(output, 12000, 24000), 0.9f * PeakLimiterUnit::ceiling) << preGain;
        // 12 ms is 576 frames; one less gives the 575 used as the lag below.
        EXPECT_NEAR(unit->latency(), 0.012 - 1 / kRate, 1e-9);
    }
    // Quiet sound passes unchanged, one attack time later.
    const auto unit = make<PeakLimiterUnit>();
    const Samples output = EffectHarness(unit).run(input);
    const std::size_t lag = 575;
    // The last output frame compared is 10999 + 575 = 11574, before the burst enters at 12000, so
    // no gain reduction can have begun.
    for (std::size_t i = 2000; i < 11000; ++i) ASSERT_NEAR(output[i + lag], input[i], 1e-6f) << i;
}

TEST(EffectMeasurements, TheDelayEchoesAtItsTimeAndEachRepeatLosesTheFeedback) {
    using D = DelayUnit;
    // 0.1 seconds is 4800 frames, so the echoes of an impulse at 1000 fall at 5800, 10600 and
    // 15400.
    const std::size_t frames = 48000, at = 1000, delay = 4800;
    // Fully wet, so the impulse itself is absent from the output. The cut-off at half the sample
    // rate keeps the low-pass from taking much from the repeats.
    const auto unit = configured(make<D>(), {{D::wetDryMix, 100}, {D::delayTime, 0.1f}, {D::feedback, 50},
                                              {D::lowPassCutoff, 24000}});
    const Samples output = EffectHarness(unit).run(impulse(frames, at));
    // Eighty frames around the echo, to catch it even when the filter spreads it. All windows have
    // the same length, so their rms ratios compare energies directly.
    auto energy = [&](std::size_t from) { return rms(output, from - 20, from + 60); };
    EXPECT_LT(peak(output, 0, at + delay - 2), 1e-6f);
    // A feedback of 50 % halves the amplitude with each repeat, which is 6.02 dB.
    EXPECT_NEAR(dB(energy(at + delay) / energy(at + 2 * delay)), 6.02, 0.5);
    EXPECT_NEAR(dB(energy(at + 2 * delay) / energy(at + 3 * delay)), 6.02, 0.5);
    // The echo time is the effect itself and is not reported as latency for a host to compensate.
    EXPECT_EQ(unit->latency(), 0);

    // Verzögerung: the whole signal a quarter second later, once.
    const auto lipSync = configured(make<D>(), {{D::wetDryMix, 100}, {D::delayTime, 0.25f}, {D::feedback, 0}});
    // Noise matches itself at one lag only, whereas a tone would match again after every period.
    // The expected lag is 0.25 × 48000 = 12000, inside the 14000 searched.
    const Samples late = EffectHarness(lipSync).run(noise(0.1f, frames));
    // The low-pass in the delayed path (15 kHz) adds less than a sample.
    EXPECT_NEAR(static_cast<double>(bestLag(noise(0.1f, frames), late, 1000, 20000, 14000)), 12000, 1);
}

/// Seconds for the energy still to come of an impulse response to fall by 60 dB, from its fall from
/// −5 to −35 dB (the usual T30 measure).
double decayTime(const Samples& response) {
    std::vector<double> remaining(response.size() + 1, 0.0);
    // Sums the squared response backwards, so remaining[i] is the energy from frame i to the end.
    // This curve never rises, unlike the ragged response itself, so each level is crossed just
    // once.
    for (std::size_t i = response.size(); i-- > 0;) remaining[i] = remaining[i + 1] + double(response[i]) * response[i];
    auto at = [&](double levelDB) {
        for (std::size_t i = 0; i < response.size(); ++i)
            if (10 * std::log10(remaining[i] / remaining[0]) < levelDB) return static_cast<double>(i) / kRate;
        // A level that is never reached counts as the end of the response.
        return static_cast<double>(response.size()) / kRate;
    };
    // The 30 dB between the two points are doubled to give the time for 60 dB.
    return 2 * (at(-35) - at(-5));
}

TEST(EffectMeasurements, TheReverbsTailGrowsWithItsSize) {
    std::vector<double> measured;
    for (const float size : {10.0f, 50.0f, 80.0f}) {
        // Without the dry signal, the impulse passing straight through cannot add early energy and
        // distort the decay curve.
        const auto unit = configured(make<ReverbUnit>(), {{ReverbUnit::dryWetMix, 100}, {ReverbUnit::size, size},
                                                           {ReverbUnit::damping, 0}});
        // Seven seconds, because a tail cut off early would make the backward sum fall too soon.
        const Samples response = EffectHarness(unit).run(impulse(7 * 48000, 0));
        measured.push_back(decayTime(response));
        EXPECT_NEAR(measured.back() / ReverbUnit::decayTime(size), 1.0, 0.2) << size;
    }
    // The order is checked on its own, since a 20 % tolerance around each figure says nothing
    // directly about growth.
    EXPECT_LT(measured[0], measured[1]);
    EXPECT_LT(measured[1], measured[2]);
}

TEST(EffectMeasurements, VoiceIsolationLowersStationaryNoiseUnderSpeechByTenDecibels) {
    const std::size_t frames = 8 * 48000;
    // The hiss has an rms of 0.01, which is −40 dBFS.
    const Samples speech = speechLike(frames), hiss = noise(0.01f, frames);
    Samples input(frames);
    for (std::size_t i = 0; i < frames; ++i) input[i] = speech[i] + hiss[i];
    const auto unit = make<VoiceIsolationUnit>();
    const Samples output = EffectHarness(unit).run(input);
    const auto lag = static_cast<std::size_t>(std::lround(unit->latency() * kRate));
    // 816 frames, or 17 ms. The correlation below then confirms that the audio really arrives as
    // late as the unit reports.
    EXPECT_EQ(lag, 480u + 336u);
    EXPECT_NEAR(static_cast<double>(bestLag(input, output, 5 * 48000, 7 * 48000, 2000)), static_cast<double>(lag), 2);

    double noiseIn = 0, noiseOut = 0, voiceIn = 0, voiceOut = 0;
    // Leaves out the first three seconds, so the unit's adaptation to the noise does not count,
    // and stops where the shifted output would run past its end.
    for (std::size_t i = 3 * 48000; i + lag < frames; ++i) {
        // Pairs each input frame with the output `lag` frames later. Without the shift, the edges
        // of syllables would be counted as pauses and the other way round.
        const double in = double(input[i]) * input[i], out = double(output[i + lag]) * output[i + lag];
        // Pauses and syllables are judged by input position. A frame that is neither goes into
        // neither sum.
        if (inSpeechPause(i)) noiseIn += in, noiseOut += out;
        if (inSyllable(i)) voiceIn += in, voiceOut += out;
    }
    // Energies over the same frames, hence the factor of 10 and no division by their number.
    EXPECT_LT(10 * std::log10(noiseOut / noiseIn), -10);
    EXPECT_NEAR(10 * std::log10(voiceOut / voiceIn), 0, 2);

    // At 0 %, or with the whole background let back in, the delayed input is heard sample for sample.
    for (const Settings& settings : {Settings{{VoiceIsolationUnit::wetDryMix, 0}},
                                     Settings{{VoiceIsolationUnit::backgroundLevel, 100}}}) {
        const Samples passed = EffectHarness(configured(make<VoiceIsolationUnit>(), settings)).run(input);
        // Exact equality, so even rounding in the last bit would fail. A step of 97 spreads some
        // 3900 checks over the signal.
        for (std::size_t i = 0; i + lag < frames; i += 97) ASSERT_EQ(passed[i + lag], input[i]) << i;
    }
}

TEST(EffectMeasurements, APitchOfPlus1200CentsPlaysASineOneOctaveUp) {
    const std::size_t frames = 3 * 48000;
    // The frequency ratio is 2 to the power of cents / 1200: 1200 doubles 440 to 880, −1200 halves
    // it to 220, and 700 gives about 659.3.
    for (const auto& [cents, expected] : std::vector<std::pair<float, double>>{{1200, 880}, {-1200, 220}, {700, 440 * std::exp2(7.0 / 12)}}) {
        const auto unit = configured(make<TimePitchUnit>(), {{TimePitchUnit::pitch, cents}});
        const Samples output = EffectHarness(unit).run(sine(440, 0.25f, frames));
        // 0.2 % is about 3.5 cents.
        EXPECT_NEAR(frequencyOf(output, frames / 2, frames), expected, expected * 0.002) << cents;
        // A sine of amplitude 0.25 has an rms of 0.25 / √2, about 0.177; shifting must keep the
        // level as well as move the pitch.
        EXPECT_NEAR(dB(rms(output, frames / 2, frames) / (0.25 / std::sqrt(2.0))), 0, 1) << cents;
    }
    // Without a shift the input comes through as late as the unit says.
    const auto unit = make<TimePitchUnit>();
    const Samples input = noise(0.1f, frames);
    const Samples output = EffectHarness(unit).run(input);
    const auto lag = static_cast<double>(bestLag(input, output, 48000, 96000, 8000));
    EXPECT_NEAR(lag, unit->latency() * kRate, 2);
}

/// Where the energy of a click's answer lies, in frames after the click.
double centreOfEnergy(const Samples& output, std::size_t click) {
    // The mean position weighted by energy: equal energy at 100 and 102 frames gives 101. A click
    // smeared by the shifter has no single reliable peak, but it still has a centre. An answer
    // with no energy gives NaN, which fails the comparison.
    double energy = 0, moment = 0;
    for (std::size_t i = click; i < output.size(); ++i) {
        const double e = double(output[i]) * output[i];
        energy += e, moment += e * static_cast<double>(i - click);
    }
    return moment / energy;
}

TEST(EffectMeasurements, TheShiftersLatencyFollowsThePitchAndHostBuffersLargerThanItsQueue) {
    const std::size_t frames = 48000, click = 24000;
    // A new unit for each pitch, so the latency read after the run belongs to that shift alone.
    for (const float cents : {-1200.0f, -300.0f, 0.0f, 1200.0f}) {
        const auto unit = configured(make<TimePitchUnit>(), {{TimePitchUnit::pitch, cents}});
        const Samples output = EffectHarness(unit).run(impulse(frames, click));
        // Within 2.5 ms: the stretcher's delay varies a little with where a sound falls in its hops.
        EXPECT_NEAR(centreOfEnergy(output, click), unit->latency() * kRate, 120) << cents;
    }
    // 4096-frame buffers outrun the starting queue once; it deepens and the tone then plays on cleanly.
    const auto unit = configured(make<TimePitchUnit>(), {{TimePitchUnit::pitch, 1200}});
    // Read after the pitch is set, so the shift's own share of the latency is in both values and
    // only the growth of the queue separates them.
    const double before = unit->latency();
    const Samples output = EffectHarness(unit, 4096).run(sine(440, 0.25f, 4 * frames));
    EXPECT_GT(unit->latency(), before);
    // The first two seconds are left out because the queue deepens there; the remaining two must
    // be undisturbed.
    EXPECT_NEAR(frequencyOf(output, 2 * frames, 4 * frames), 880, 880 * 0.002);
    EXPECT_NEAR(dB(rms(output, 2 * frames, 4 * frames) / (0.25 / std::sqrt(2.0))), 0, 1);
    // Frequency and rms average over two seconds and could hide a single short gap, so clicks are
    // measured separately.
    EXPECT_LT(clickEnergyDB(output, 2 * frames, 4 * frames), -60);
}

}  // namespace
}  // namespace fw
