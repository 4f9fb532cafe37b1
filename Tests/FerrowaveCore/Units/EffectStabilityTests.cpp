// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "AudioUnits/AUAudioUnitBus.hpp"
#include "AudioUnits/Effects/DelayUnit.hpp"
#include "AudioUnits/Effects/DynamicsProcessorUnit.hpp"
#include "AudioUnits/Effects/GraphicEQUnit.hpp"
#include "AudioUnits/Effects/HighPassUnit.hpp"
#include "AudioUnits/Effects/LowShelfUnit.hpp"
#include "AudioUnits/Effects/NBandEQUnit.hpp"
#include "AudioUnits/Effects/ParametricEQUnit.hpp"
#include "AudioUnits/Effects/PeakLimiterUnit.hpp"
#include "AudioUnits/Effects/ReverbUnit.hpp"
#include "FerrowaveCore/Units/BuiltIn/AirwindowsAU.hpp"
#include "FerrowaveCore/Units/BuiltIn/DenoiseUnit.hpp"
#include "FerrowaveCore/Units/BuiltIn/EqualizerAU.hpp"
#include "FerrowaveCore/Units/BuiltIn/UnitRenderer.hpp"
#include "Support/RandomRuns.hpp"

// Every effect of the program whose signal path is its own, with settings drawn across the whole range of
// every parameter, must stay finite and never exceed the gain those settings allow. The bounds are stated
// per unit below, from the designs' promises and not from the code that renders them.

namespace fw {
namespace {

using test::Stereo;
using Parameters = std::map<AUParameterAddress, AUValue>;

constexpr std::size_t kFrames = 4096;
constexpr std::uint32_t kBlock = 256;
constexpr double kButterworthQ = std::numbers::sqrt2 / 2;
// The impulse response of one of the program's second-order sections sums in magnitude to less than three
// times its peak gain (checked over every shape at 10 Hz … half the rate, Q 0.1 … 100, gains −96 … +40 dB
// and 44.1 … 192 kHz: at most 2.98, a deep narrow cut at 10 Hz). That sum bounds the output's peak for any
// input of peak 1, transients included, and a cascade's sum is at most the product of its sections'.
constexpr double kSectionTransient = 3.0;

// --- What a design promises ----------------------------------------------------------------------------

double linear(double dB) {
    return std::pow(10.0, dB / 20.0);
}

/// How the settings stand: settled, or gliding to others, when a band may pass any frequency and Q between
/// its two settings.
enum class Motion { settled, gliding };

/// Q as it is designed: held within 0.1 … 100, and with no resonance when it is asked for at or above half
/// the rate, where the rate holds none of it. On the way there a band passes frequencies that hold it.
double designedQ(double q, double frequency, double rate, bool resonant, Motion motion) {
    q = std::clamp(q, 0.1, 100.0);
    return resonant && frequency >= rate / 2 && motion == Motion::settled ? std::min(q, kButterworthQ) : q;
}

/// The peak of a second-order low- or high-pass: 1 up to Butterworth's Q, then the resonance.
double passPeak(double q) {
    return q <= kButterworthQ ? 1.0 : q / std::sqrt(1.0 - 1.0 / (4.0 * q * q));
}

/// The peak of a shelf of `gainDB` and `q` (the two shelves mirror each other): its analogue prototype's
/// largest magnitude, which the digital design's never exceeds. Monotonic up to Butterworth's Q.
double shelfPeak(double gainDB, double q) {
    const double A = std::pow(10.0, gainDB / 40.0), sqrtA = std::sqrt(A);
    if (q <= kButterworthQ) return std::max(1.0, A * A);
    // |A (s² + (√A/Q) s + A) / (A s² + (√A/Q) s + 1)| at s = jW, W = e^logW.
    const auto magnitude = [&](double logW) {
        const double w = std::exp(logW), w2 = w * w, damping = sqrtA / q * w;
        const double numerator = (A - w2) * (A - w2) + damping * damping;
        const double denominator = (1 - A * w2) * (1 - A * w2) + damping * damping;
        return A * std::sqrt(numerator / denominator);
    };
    // A fine scan, then a ternary search around its best point.
    constexpr int steps = 3000;
    const double from = std::log(1e-3), to = std::log(1e3), step = (to - from) / steps;
    int best = 0;
    for (int i = 1; i <= steps; ++i)
        if (magnitude(from + i * step) > magnitude(from + best * step)) best = i;
    double lo = from + (best - 1) * step, hi = from + (best + 1) * step;
    for (int i = 0; i < 60; ++i) {
        const double a = lo + (hi - lo) / 3, b = hi - (hi - lo) / 3;
        (magnitude(a) < magnitude(b) ? lo : hi) = magnitude(a) < magnitude(b) ? a : b;
    }
    return std::max({1.0, A * A, magnitude(0.5 * (lo + hi))});
}

/// The largest gain of one equaliser band, as its kind, gain, Q and frequency promise.
double bandPeak(BiquadShape shape, double gainDB, double q, double frequency, double rate, Motion motion) {
    switch (shape) {
        case BiquadShape::peak: return std::max(1.0, linear(gainDB));
        case BiquadShape::lowShelf:
        case BiquadShape::highShelf: return shelfPeak(gainDB, designedQ(q, frequency, rate, true, motion));
        case BiquadShape::lowPass:
        case BiquadShape::highPass: return passPeak(designedQ(q, frequency, rate, true, motion));
        default: return 1.0;  // band-pass, notch and all-pass peak at 0 dB
    }
}

/// A gain that the glide passes on its way: at least 0 dB, so that the two settings' bounds multiply into
/// one for every point between them.
double overall(double gain, Motion motion) {
    return motion == Motion::gliding ? std::max(1.0, gain) : gain;
}

double qForOctaves(double octaves) {
    const double p = std::pow(2.0, octaves);
    return std::sqrt(p) / (p - 1.0);
}

// --- The units ------------------------------------------------------------------------------------------

/// What one input signal of a render was: its peak and its energy per channel.
struct Input {
    double peak = 0;
    double norm = 0;  // √(sum of squares)
};

/// One unit and how its settings are drawn and bounded.
struct UnitCase {
    const char* name;
    std::function<std::shared_ptr<AudioUnit>()> make;
    /// Platform effects run at the rate their output bus is set to; the program's own units always at 48 kHz.
    bool followsRate;
    /// Whether its settings glide when they change while it plays (the filters); the test changes them then.
    bool glides;
    int drawsPerRate;
    /// Unit-specific settings drawn on top of the parameters (the equaliser's bands, the N-band count).
    std::function<std::string(AudioUnit&, std::mt19937&)> drawMore;
    /// The largest output peak the settings allow for `input`, at `rate`.
    std::function<double(const Parameters&, AudioUnit&, double rate, const Input& input, Motion motion)>
        bound;
};

double at(const Parameters& p, AUParameterAddress address) {
    return p.at(address);
}

/// A value of [low, high]: one of the two ends three times in ten, else spread evenly (logarithmically for
/// frequencies and times), so that the extremes, where designs break, are always among the draws.
float drawBetween(std::mt19937& random, float low, float high, bool logarithmic) {
    const double u = std::uniform_real_distribution<double>(0.0, 1.0)(random);
    if (u < 0.15) return low;
    if (u < 0.30) return high;
    const double t = (u - 0.30) / 0.70;
    if (logarithmic && low > 0)
        return static_cast<float>(std::exp(std::log(low) + t * (std::log(high) - std::log(low))));
    return static_cast<float>(low + t * (high - low));
}

Parameters drawParameters(AudioUnit& unit, std::mt19937& random) {
    Parameters drawn;
    const auto tree = unit.parameterTree();
    if (!tree) return drawn;
    for (const auto& parameter : tree->allParameters()) {
        const AudioUnitParameterUnit kind = parameter->unit();
        float value;
        if (kind == AudioUnitParameterUnit::boolean || kind == AudioUnitParameterUnit::indexed)
            value = static_cast<float>(std::uniform_int_distribution<int>(
                static_cast<int>(parameter->minValue()), static_cast<int>(parameter->maxValue()))(random));
        else
            value =
                drawBetween(random, parameter->minValue(), parameter->maxValue(),
                            kind == AudioUnitParameterUnit::hertz || kind == AudioUnitParameterUnit::seconds);
        parameter->setValue(value);
        drawn[parameter->address()] = value;
    }
    return drawn;
}

// Float rounding of gains and coefficients, far below anything heard.
constexpr double kRounding = 1.0001;
constexpr double kKernelFloor = 1e-5;

double filterBound(double gain, const Input& input) {
    return input.peak * gain * kRounding;
}

std::vector<UnitCase> units() {
    using HP = HighPassUnit;
    using LS = LowShelfUnit;
    using PEQ = ParametricEQUnit;
    using NB = NBandEQUnit;
    using DP = DynamicsProcessorUnit;
    using PL = PeakLimiterUnit;
    using RV = ReverbUnit;
    using DL = DelayUnit;
    const auto platform = [](auto tag) {
        using Unit = typename decltype(tag)::type;
        return [] {
            return std::make_shared<Unit>(Unit::description, AudioComponentInstantiationOptions::none);
        };
    };
    const auto none = [](AudioUnit&, std::mt19937&) { return std::string(); };
    return {
        {"High-Pass", platform(std::type_identity<HP>{}), true, true, 300, none,
         [](const Parameters& p, AudioUnit&, double rate, const Input& in, Motion motion) {
             const double q = kButterworthQ * linear(at(p, HP::resonance));
             return filterBound(kSectionTransient * bandPeak(BiquadShape::highPass, 0, q,
                                                             at(p, HP::cutoffFrequency), rate, motion),
                                in);
         }},
        {"Low-Shelf", platform(std::type_identity<LS>{}), true, true, 300, none,
         [](const Parameters& p, AudioUnit&, double rate, const Input& in, Motion motion) {
             return filterBound(
                 kSectionTransient * bandPeak(BiquadShape::lowShelf, at(p, LS::gain), kButterworthQ,
                                              at(p, LS::cutoffFrequency), rate, motion),
                 in);
         }},
        {"Parametric EQ", platform(std::type_identity<PEQ>{}), true, true, 300, none,
         [](const Parameters& p, AudioUnit&, double rate, const Input& in, Motion motion) {
             return filterBound(
                 kSectionTransient * bandPeak(BiquadShape::peak, at(p, PEQ::gain), at(p, PEQ::q),
                                              at(p, PEQ::centerFrequency), rate, motion),
                 in);
         }},
        // Every band count from none to sixteen, every band type; the product over the bands that play of
        // their largest gain (resonance included), times the global gain.
        {"N-Band EQ", platform(std::type_identity<NB>{}), true, true, 500,
         [](AudioUnit& unit, std::mt19937& random) {
             const int count = std::uniform_int_distribution<int>(0, NB::numberOfBands)(random);
             std::vector<int> order(NB::numberOfBands);
             for (int b = 0; b < static_cast<int>(order.size()); ++b) order[b] = b;
             std::shuffle(order.begin(), order.end(), random);
             const auto tree = unit.parameterTree();
             for (int i = 0; i < static_cast<int>(order.size()); ++i)
                 tree->parameterWithAddress(NB::bypassBand + order[i])->setValue(i < count ? 0.0f : 1.0f);
             // Half of the draws repeat one band's settings over every band that plays, as a file listing
             // one band many times would: the gains stack up at one frequency.
             const bool stacked = count > 1 && std::bernoulli_distribution(0.5)(random);
             if (stacked)
                 for (int i = 1; i < count; ++i)
                     for (const AUParameterAddress row :
                          {NB::filterType, NB::frequency, NB::gain, NB::bandwidth})
                         tree->parameterWithAddress(row + order[i])
                             ->setValue(tree->parameterWithAddress(row + order[0])->value());
             return fmt::format("{} bands{}", count, stacked ? ", stacked" : "");
         },
         [](const Parameters&, AudioUnit& unit, double rate, const Input& in, Motion motion) {
             const auto value = [&](AUParameterAddress a) {
                 return unit.parameterTree()->parameterWithAddress(a)->value();
             };
             double gain = overall(linear(value(NB::globalGain)), motion);
             for (std::uint32_t b = 0; b < NB::numberOfBands; ++b) {
                 if (value(NB::bypassBand + b) >= 0.5f) continue;
                 const double f = value(NB::frequency + b), g = value(NB::gain + b);
                 const double q = qForOctaves(value(NB::bandwidth + b));
                 static const std::map<int, std::pair<BiquadShape, bool>> shapes{
                     {NB::parametric, {BiquadShape::peak, true}},
                     {NB::butterworthLowPass, {BiquadShape::lowPass, false}},
                     {NB::butterworthHighPass, {BiquadShape::highPass, false}},
                     {NB::resonantLowPass, {BiquadShape::lowPass, true}},
                     {NB::resonantHighPass, {BiquadShape::highPass, true}},
                     {NB::bandPass, {BiquadShape::bandPass, true}},
                     {NB::bandStop, {BiquadShape::notch, true}},
                     {NB::lowShelf, {BiquadShape::lowShelf, false}},
                     {NB::highShelf, {BiquadShape::highShelf, false}},
                     {NB::resonantLowShelf, {BiquadShape::lowShelf, true}},
                     {NB::resonantHighShelf, {BiquadShape::highShelf, true}}};
                 const auto [shape, ownQ] =
                     shapes.at(static_cast<int>(std::lround(value(NB::filterType + b))));
                 gain *= kSectionTransient * bandPeak(shape, g, ownQ ? q : kButterworthQ, f, rate, motion);
             }
             return filterBound(gain, in);
         }},
        {"Graphic EQ", platform(std::type_identity<GraphicEQUnit>{}), true, true, 120, none,
         [](const Parameters& p, AudioUnit&, double, const Input& in, Motion) {
             const std::uint32_t used = at(p, GraphicEQUnit::numberOfBands) >= 0.5 ? 31 : 10;
             double gain = 1;
             for (std::uint32_t b = 0; b < used; ++b)
                 gain *= kSectionTransient * std::max(1.0, linear(at(p, b)));
             return filterBound(gain, in);
         }},
        // Compression and expansion only lower the level: the master gain is the most.
        {"Dynamics Processor", platform(std::type_identity<DP>{}), true, false, 150, none,
         [](const Parameters& p, AudioUnit&, double, const Input& in, Motion) {
             return in.peak * linear(at(p, DP::masterGain)) * kRounding;
         }},
        // Nothing leaves it above the ceiling, nor above the input raised by the pre-gain.
        {"Peak Limiter", platform(std::type_identity<PL>{}), true, false, 150, none,
         [](const Parameters& p, AudioUnit&, double, const Input& in, Motion) {
             return std::min<double>(PL::ceiling, in.peak * linear(at(p, PL::preGain))) * kRounding;
         }},
        // The loop of eight delay lines mixes orthogonally and loses at least what its shortest line loses
        // per round (shelves at most 0 dB), so their output's energy is at most √8 times the input's over
        // (1 − that line's gain); each output channel sums the eight lines' with signs (√8 more), at 0.35.
        // No sample is larger than the root of the energy of all of them.
        {"Matrix Reverb", platform(std::type_identity<RV>{}), true, false, 60, none,
         [](const Parameters& p, AudioUnit&, double, const Input& in, Motion) {
             const double mix = at(p, RV::dryWetMix) / 100.0 * std::numbers::pi / 2;
             const double shortest = 1153.0 / 48000.0;
             const double loopGain =
                 std::pow(10.0, -3.0 * shortest / ReverbUnit::decayTime(static_cast<float>(at(p, RV::size))));
             return std::cos(mix) * in.peak + std::sin(mix) * 0.35 * 8.0 * in.norm / (1.0 - loopGain) * 1.001;
         }},
        // Each repeat passes the low-pass (at most 0 dB) once more and the feedback once more, so the k-th
        // repeat's energy is at most |feedback|^(k−1) times the input's; only the repeats that fit in the
        // render sound.
        {"Delay", platform(std::type_identity<DL>{}), true, false, 120, none,
         [](const Parameters& p, AudioUnit&, double rate, const Input& in, Motion) {
             const double wet = at(p, DL::wetDryMix) / 100.0,
                          feedback = std::abs(at(p, DL::feedback) / 100.0);
             const long delay = std::lround(at(p, DL::delayTime) * rate);
             // A delay of 0 is the input itself through the low-pass, not fed back.
             if (delay == 0) return ((1 - wet) + wet * kSectionTransient) * in.peak * kRounding;
             double repeats = 0, share = 1;
             for (long k = 0; k * delay < static_cast<long>(kFrames); ++k)
                 repeats += share, share *= feedback;
             return ((1 - wet) * in.peak + wet * repeats * in.norm) * 1.001;
         }},
        // The program's equaliser: up to eight bands, any of them soloed as a band-pass of 0 dB. Stored bands
        // keep gains within ±18 dB; frequency and Q are whatever a file holds.
        {"Equalizer", [] { return test::makeUnit<EqualizerAU>("neqz"); }, false, true, 400,
         [](AudioUnit& unit, std::mt19937& random) {
             auto& eq = static_cast<EqualizerAU&>(unit);
             std::vector<EQBand> bands(std::uniform_int_distribution<std::size_t>(0, 8)(random));
             for (EQBand& band : bands) {
                 band.kind = static_cast<EQBand::Kind>(std::uniform_int_distribution<int>(0, 4)(random));
                 band.frequency = drawBetween(random, 1, 1e6f, true);
                 band.gainDB = drawBetween(random, -EQBand::maxGainDB, EQBand::maxGainDB, false);
                 band.q = drawBetween(random, 0.01f, 1e4f, true);
                 band.enabled = std::bernoulli_distribution(0.8)(random);
             }
             eq.setBands(bands);
             const int solo =
                 std::uniform_int_distribution<int>(-4, static_cast<int>(bands.size()) - 1)(random);
             eq.setSolo(solo);
             std::string text = fmt::format("solo {}", solo);
             for (const EQBand& b : bands)
                 text += fmt::format("; kind {} f {} gain {} q {}{}", EQBand::toRaw(b.kind), b.frequency,
                                     b.gainDB, b.q, b.enabled ? "" : " off");
             return text;
         },
         [](const Parameters&, AudioUnit& unit, double rate, const Input& in, Motion motion) {
             const auto bands = static_cast<EqualizerAU&>(unit).bands();
             double gain = 1;
             for (const EQBand& band : bands) {
                 if (!band.enabled) continue;
                 static const BiquadShape shapes[] = {BiquadShape::peak, BiquadShape::lowShelf,
                                                      BiquadShape::highShelf, BiquadShape::highPass,
                                                      BiquadShape::lowPass};
                 gain *= kSectionTransient * bandPeak(shapes[EQBand::toRaw(band.kind)], band.gainDB, band.q,
                                                      band.frequency, rate, motion);
             }
             // A soloed band is one band-pass, at most 0 dB.
             return filterBound(std::max(gain, kSectionTransient), in);
         }},
        // Its output is a blend of the input with a smoothing of it, never beyond the input's peak; the three
        // kernels add their dither, and stand-ins for near-silent input, below −100 dBFS.
        {"De-esser", [] { return test::makeUnit<AirwindowsAU>("awde"); }, false, false, 150, none,
         [](const Parameters&, AudioUnit&, double, const Input& in, Motion) {
             return in.peak * kRounding + kKernelFloor;
         }},
        // A blend of the input with a held sample of it.
        {"Soft gate", [] { return test::makeUnit<AirwindowsAU>("awsg"); }, false, false, 150, none,
         [](const Parameters&, AudioUnit&, double, const Input& in, Motion) {
             return in.peak * kRounding + kKernelFloor;
         }},
        // Limited to ±0.999; its five stages raise the level by at most (1 + boost²)⁴ = 16.
        {"Loudness", [] { return test::makeUnit<AirwindowsAU>("awpc"); }, false, false, 80, none,
         [](const Parameters&, AudioUnit&, double, const Input& in, Motion) {
             return std::min(0.999, 16 * in.peak) * kRounding + kKernelFloor;
         }},
        // Spectral gains of at most 1 on Hann frames of 1024 at a hop of 256: each of the four frames over a
        // sample adds at most the energy of its windowed input (√(3·1024/8) times the peak) over the overlap
        // sum of the squared windows (1.5).
        {"Noise reducer", [] { return test::makeUnit<SpectralDenoiseAU>("nspc"); }, false, false, 30, none,
         [](const Parameters&, AudioUnit&, double, const Input& in, Motion) {
             return in.peak * 4 * std::sqrt(384.0) / 1.5 * kRounding;
         }},
    };
}

// --- Signals ----------------------------------------------------------------------------------------------

struct Signal {
    std::string name;
    Stereo samples;
};

std::vector<Signal> signalsFor(double rate, std::mt19937& random) {
    const double frequency =
        std::exp(std::uniform_real_distribution<double>(std::log(20.0), std::log(0.49 * rate))(random));
    // By a turning phasor, cheaper than a sine per sample; it starts at its crest, the hardest onset a tone
    // has.
    std::vector<float> sine(kFrames);
    const std::complex<double> turn = std::polar(1.0, 2 * std::numbers::pi * frequency / rate);
    std::complex<double> phasor(0.0, 1.0);
    for (float& x : sine) x = static_cast<float>(phasor.imag()), phasor *= turn;
    return {{"silence", Stereo::of(std::vector<float>(kFrames, 0.0f))},
            {fmt::format("full-scale sine {:.1f} Hz", frequency), Stereo::of(sine)},
            {"full-scale noise",
             {test::noise(kFrames, 1.0f, static_cast<unsigned>(random())),
              test::noise(kFrames, 1.0f, static_cast<unsigned>(random()))}}};
}

Input measure(const Stereo& s) {
    Input in;
    for (const auto* channel : {&s.left, &s.right}) {
        double energy = 0;
        for (const float x : *channel)
            in.peak = std::max(in.peak, double(std::abs(x))), energy += double(x) * x;
        in.norm = std::max(in.norm, std::sqrt(energy));
    }
    return in;
}

/// The unit's parameters as they stand, address=value.
std::string describe(AudioUnit& unit) {
    std::string text;
    if (const auto tree = unit.parameterTree())
        for (const auto& parameter : tree->allParameters())
            text += fmt::format("{}={} ", parameter->address(), parameter->value());
    return text;
}

bool allFinite(const Stereo& s) {
    const auto finite = [](float x) { return std::isfinite(x); };
    return std::all_of(s.left.begin(), s.left.end(), finite) &&
           std::all_of(s.right.begin(), s.right.end(), finite);
}

TEST(EffectStability, RandomSettingsOfEveryUnitStayFiniteAndWithinTheGainTheyAllow) {
    const unsigned seed = test::randomSeed(113);
    std::mt19937 random(seed);
    for (const UnitCase& unitCase : units()) {
        bool failed = false;
        for (const double rate : {44100.0, 48000.0, 96000.0}) {
            if (!unitCase.followsRate && rate != 48000.0) continue;
            for (int draw = 0; draw < unitCase.drawsPerRate && !failed; ++draw) {
                for (const Signal& signal : signalsFor(rate, random)) {
                    const std::shared_ptr<AudioUnit> unit = unitCase.make();
                    if (unitCase.followsRate)
                        unit->outputBusses()[0].setFormat(AudioFormat::standard(rate, 2));
                    const Parameters parameters = drawParameters(*unit, random);
                    const std::string more = unitCase.drawMore(*unit, random);
                    std::string settings = describe(*unit) + more;
                    const Input in = measure(signal.samples);
                    double bound = unitCase.bound(parameters, *unit, rate, in, Motion::settled);

                    unit->allocateRenderResources();
                    test::UnitRenderer host(unit);
                    Stereo out = host.run(signal.samples, kBlock);
                    // Half of the filters' renders take other settings halfway, as a preset or a scene
                    // arriving while they play: they glide there. Each band may be anywhere between its two
                    // settings on the way, so the bound is the product of both settings' gains along a glide.
                    if (unitCase.glides && std::bernoulli_distribution(0.5)(random)) {
                        const double gain = unitCase.bound(parameters, *unit, rate, {1, 1}, Motion::gliding);
                        const Parameters next = drawParameters(*unit, random);
                        const std::string nextMore = unitCase.drawMore(*unit, random);
                        settings += "\n  then halfway: " + describe(*unit) + nextMore;
                        bound = unitCase.bound(next, *unit, rate, in, Motion::gliding) * gain;
                        const std::size_t half = kFrames / 2;
                        const Stereo second =
                            host.run({std::vector<float>(signal.samples.left.begin() + half,
                                                         signal.samples.left.end()),
                                      std::vector<float>(signal.samples.right.begin() + half,
                                                         signal.samples.right.end())},
                                     kBlock);
                        std::copy(second.left.begin(), second.left.end(), out.left.begin() + half);
                        std::copy(second.right.begin(), second.right.end(), out.right.begin() + half);
                    }
                    unit->deallocateRenderResources();

                    const bool finite = allFinite(out);
                    const double peak = measure(out).peak;
                    if (finite && peak <= bound) continue;
                    ADD_FAILURE() << unitCase.name << " at " << rate << " Hz, " << signal.name << ", seed "
                                  << seed << ", draw " << draw << ": " << (finite ? "" : "not finite, ")
                                  << "peak " << peak << " above the bound " << bound
                                  << "\n  settings: " << settings;
                    failed = true;
                    break;
                }
            }
        }
    }
}

}  // namespace
}  // namespace fw
