// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <cfloat>
#include <limits>
#include <map>

#include "AudioUnits/AudioComponentManager.hpp"
#include "AudioUnits/Effects/PlatformEffectUnits.hpp"
#include "EffectHarness.hpp"
#include "Foundation/VirtualTime.hpp"
#include "Support/AllocationCounter.hpp"
#include "Support/AudioUnits/RunawayUnit.hpp"

namespace fw {
namespace {

using namespace test;
using U = AudioUnitParameterUnit;

// Builds a fresh unit for a name used in the tables below, or gives null when no kind has it. The
// tests that call it use the result without a null check, so a table's unit name must match
// `kind.name` exactly.
std::shared_ptr<AudioUnit> makeNamed(const std::string& name) {
    for (const auto& kind : allPlatformUnits())
        if (name == kind.name) return kind.make();
    return nullptr;
}

TEST(PlatformEffectUnits, RegisterOnceAndInstantiateByDescriptionAsThePlatformsUnits) {
    registerPlatformEffectUnits();
    // The second call has to change nothing: a component registered twice would appear twice in
    // the list compared below.
    registerPlatformEffectUnits();
    // The subtype 0 matches any effect of this manufacturer, which is how one query returns all
    // eleven.
    const auto listed =
        AudioComponentManager::shared().components({AudioComponentCode::effect, 0, AudioComponentCode::appleManufacturer});
    std::vector<std::string> names;
    for (const auto& component : listed) {
        EXPECT_EQ(component.manufacturerName, "Apple");
        names.push_back(component.manufacturerName + ": " + component.name);
    }
    // ElementsAre compares order and length too, so a new, dropped or reordered component has to
    // be changed here as well.
    EXPECT_THAT(names, ::testing::ElementsAre("Apple: High-Pass", "Apple: Low-Shelf", "Apple: Parametric EQ",
                                              "Apple: N-Band EQ", "Apple: Graphic EQ", "Apple: Dynamics Processor",
                                              "Apple: Peak Limiter", "Apple: Matrix Reverb", "Apple: Delay",
                                              "Apple: Voice Isolation", "Apple: Time-Pitch"));

    for (const auto& component : platformEffectComponents()) {
        std::shared_ptr<AudioUnit> unit;
        // The handler stores the unit in a local captured by reference, so it has to run before
        // this pass of the loop ends.
        AudioUnit::instantiate(component.description, AudioComponentInstantiationOptions::none,
                               [&](std::shared_ptr<AudioUnit> made, std::exception_ptr) { unit = std::move(made); });
        // Runs the work that is pending, so that the handler has delivered its unit before the
        // check. The assertion then stops the test before a null unit is used.
        VirtualTime::runPending();
        ASSERT_TRUE(unit) << component.name;
        EXPECT_EQ(unit->componentName(), component.name);
        EXPECT_EQ(unit->componentDescription(), component.description);
        EXPECT_EQ(unit->inputBusses().count(), 1u);
        EXPECT_EQ(unit->outputBusses()[0].format(), AudioFormat::standard(48000, 2));
        EXPECT_TRUE(unit->isLoadedInProcess());
    }
}

TEST(PlatformEffectUnits, RenderCallsOutsideTheRulesAreRefusedWithoutPullingInput) {
    for (const auto& kind : allPlatformUnits()) {
        SCOPED_TRACE(kind.name);
        const auto unit = kind.make();
        // Counts how often the unit asks for input. The comma expression in the block raises it
        // and then returns 0, the status for success.
        int pulls = 0;
        AURenderPullInputBlock pull = [&](AudioUnitRenderActionFlags*, const AudioTimeStamp*, AUAudioFrameCount,
                                          std::int64_t, AudioBufferList*) -> OSStatus { return ++pulls, 0; };
        // Both data pointers start out null, as from a host that brings no output memory. The list
        // points at this array, so what the unit fills in can be read from `buffers` afterwards.
        AudioBuffer buffers[2] = {};
        AudioBufferList list{2, buffers};
        // Takes the pull block by pointer so that one helper can also render with no source at
        // all.
        auto render = [&](AUAudioFrameCount frames, const AURenderPullInputBlock* source) {
            return unit->render(nullptr, nullptr, frames, 0, &list, source);
        };
        EXPECT_EQ(render(256, &pull), AUStatus::uninitialized);
        unit->allocateRenderResources();
        // Zero frames are refused with the same status as one frame more than the maximum, so both
        // ends of the range are covered.
        EXPECT_EQ(render(0, &pull), AUStatus::tooManyFramesToProcess);
        EXPECT_EQ(render(EffectUnit::maximumFrames + 1, &pull), AUStatus::tooManyFramesToProcess);
        EXPECT_EQ(render(256, nullptr), AUStatus::noConnection);
        // This has to stand before the renders below: the successful one pulls through the same
        // block and raises the count.
        EXPECT_EQ(pulls, 0);
        // A source that fails hands its status on; a host without output memory gets the unit's own.
        AURenderPullInputBlock failing = [](AudioUnitRenderActionFlags*, const AudioTimeStamp*, AUAudioFrameCount,
                                            std::int64_t, AudioBufferList*) -> OSStatus { return -50; };
        EXPECT_EQ(render(256, &failing), -50);
        EXPECT_EQ(render(256, &pull), AUStatus::noErr);
        EXPECT_NE(buffers[0].data, nullptr);
        // Each channel needs memory of its own, or the right one would overwrite the left.
        EXPECT_NE(buffers[1].data, buffers[0].data);
        // 256 frames of 4-byte floats make 1024 bytes for each channel, as the channels are not
        // interleaved.
        EXPECT_EQ(buffers[1].dataByteSize, 256u * 4);
        unit->deallocateRenderResources();
        // Giving the resources back returns the unit to its first state, where even a well-formed
        // render is refused.
        EXPECT_EQ(render(256, &pull), AUStatus::uninitialized);
    }
}

// Every address the program writes exists with the platform's range and default; values outside the
// range clamp; the values the curated filters and templates write are taken as they are.
TEST(PlatformEffectUnits, ParametersHaveTheirAddressesRangesAndDefaultsAndClamp) {
    // One parameter of one unit. The N-band addresses are a block's base plus the band index: 3001
    // is the second band of the block at 3000, and its default is 25 × 2^0.625, about 38.6 Hz.
    const struct Row {
        const char* unit;
        AUParameterAddress address;
        U kind;
        float min, max, def;
        // Values that must read back exactly as written, so none may be clamped or rounded. An
        // empty list skips only this check; range, default and clamping are still tested.
        std::vector<float> programValues;
    } rows[] = {
        {"HighPass", 0, U::hertz, 10, 24000, 80, {80, 120, 800}},
        {"HighPass", 1, U::decibels, -20, 40, 0, {0, 6}},
        {"LowShelf", 0, U::hertz, 10, 200, 80, {150}},
        {"LowShelf", 1, U::decibels, -40, 40, 0, {0, 3.2f, 8}},
        {"ParametricEQ", 0, U::hertz, 20, 24000, 2000, {3500, 250, 6500, 1000}},
        {"ParametricEQ", 1, U::generic, 0.1f, 20, 1, {1, 1.2f, 2}},
        {"ParametricEQ", 2, U::decibels, -20, 20, 0, {4, -5, -6, 0}},
        {"NBandEQ", 0, U::decibels, -96, 24, 0, {0}},
        {"NBandEQ", 1000, U::boolean, 0, 1, 1, {0}},
        {"NBandEQ", 1015, U::boolean, 0, 1, 1, {0}},
        {"NBandEQ", 2002, U::indexed, 0, 10, 0, {0}},
        {"NBandEQ", 3001, U::hertz, 20, 24000, 25 * std::pow(2.0f, 0.625f), {50, 100, 150}},
        {"NBandEQ", 4002, U::decibels, -96, 24, 0, {0, -15, -30}},
        {"NBandEQ", 5000, U::octaves, 0.05f, 5, 0.5f, {0.15f}},
        {"GraphicEQ", 10000, U::indexed, 0, 1, 0, {0}},
        {"GraphicEQ", 0, U::decibels, -20, 20, 0, {-8, -4, 3}},
        {"GraphicEQ", 30, U::decibels, -20, 20, 0, {0}},
        {"DynamicsProcessor", 0, U::decibels, -40, 20, -20, {-6, -18, -30, -25, -35, -20}},
        {"DynamicsProcessor", 1, U::decibels, 0.1f, 40, 5, {5, 8}},
        {"DynamicsProcessor", 2, U::ratio, 1, 50, 2, {1}},
        {"DynamicsProcessor", 3, U::decibels, -100, 0, -100, {}},
        {"DynamicsProcessor", 4, U::seconds, 0.0001f, 0.2f, 0.001f, {0.001f, 0.003f}},
        {"DynamicsProcessor", 5, U::seconds, 0.01f, 3, 0.05f, {0.05f, 0.1f}},
        {"DynamicsProcessor", 6, U::decibels, -40, 40, 0, {0, 4, 8, 10}},
        {"PeakLimiter", 0, U::seconds, 0.001f, 0.03f, 0.012f, {}},
        {"PeakLimiter", 1, U::seconds, 0.001f, 0.06f, 0.024f, {}},
        {"PeakLimiter", 2, U::decibels, -40, 40, 0, {0, 4.2f, 6, 12}},
        {"Reverb", 0, U::percent, 0, 100, 100, {0, 10, 12.5f, 25, 50}},
        {"Reverb", 1, U::percent, 0, 100, 50, {}},
        {"Reverb", 2, U::percent, 0, 100, 50, {}},
        {"Reverb", 3, U::seconds, 0, 0.1f, 0.02f, {}},
        {"Delay", 0, U::percent, 0, 100, 50, {100, 18, 25}},
        {"Delay", 1, U::seconds, 0, 2, 1, {0, 0.09f, 0.18f, 0.25f, 1}},
        {"Delay", 2, U::percent, -100, 100, 50, {0, 5, 15}},
        {"Delay", 3, U::hertz, 10, 24000, 15000, {}},
        {"VoiceIsolation", 0, U::percent, 0, 100, 100, {0, 80, 100}},
        {"VoiceIsolation", 1, U::percent, 0, 100, 0, {0}},
        {"TimePitch", 1, U::cents, -2400, 2400, 0, {-2400, 0, 1200, 2400}},
    };
    // The totals catch parameters the rows do not name. NBandEQ has one global value and five
    // blocks of 16 bands, 1 + 5 × 16 = 81; GraphicEQ has addresses 0 to 30 and 10000, which makes
    // 32.
    const std::map<std::string, std::size_t> parameterCounts{
        {"HighPass", 2}, {"LowShelf", 2}, {"ParametricEQ", 3}, {"NBandEQ", 81}, {"GraphicEQ", 32},
        {"DynamicsProcessor", 7}, {"PeakLimiter", 3}, {"Reverb", 4}, {"Delay", 4}, {"VoiceIsolation", 2},
        {"TimePitch", 1}};
    for (const auto& [name, count] : parameterCounts)
        EXPECT_EQ(makeNamed(name)->parameterTree()->allParameters().size(), count) << name;

    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.unit) + " @" + std::to_string(row.address));
        // A new unit for each row, so that the default is read before anything has written to the
        // parameter.
        const auto unit = makeNamed(row.unit);
        AUParameter* p = unit->parameterTree()->parameterWithAddress(row.address);
        // A missing address ends the whole test here, because everything after it uses the
        // pointer; the rows that follow are then not checked.
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->unit(), row.kind);
        EXPECT_FLOAT_EQ(p->minValue(), row.min);
        EXPECT_FLOAT_EQ(p->maxValue(), row.max);
        EXPECT_FLOAT_EQ(p->value(), row.def);
        EXPECT_FALSE(p->displayName().empty());
        for (const float v : row.programValues) {
            p->setValue(v);
            EXPECT_EQ(p->value(), v);
        }
        p->setValue(row.max + 1000);
        EXPECT_EQ(p->value(), row.max);
        p->setValue(row.min - 1000);
        EXPECT_EQ(p->value(), row.min);
        // The value is already at the minimum from the step before, so this holds whether NaN is
        // ignored or turned into the minimum. What it rules out is a NaN being stored.
        p->setValue(std::numeric_limits<float>::quiet_NaN());
        EXPECT_EQ(p->value(), row.min);
        AUValue classic = 0;
        // The same clamping through the classic calls by parameter ID. The + 1 keeps the value
        // above the range even where the maximum is 0: DynamicsProcessor 3 is sent 1 and must read
        // back 0.
        EXPECT_EQ(unit->setParameter(static_cast<AudioUnitParameterID>(row.address), AudioUnitScopes::global, 0, row.max * 2 + 1),
                  AUStatus::noErr);
        EXPECT_EQ(unit->getParameter(static_cast<AudioUnitParameterID>(row.address), AudioUnitScopes::global, 0, classic),
                  AUStatus::noErr);
        EXPECT_EQ(classic, row.max);
    }
}

// A value between each parameter's bounds that is not its default.
void setEveryParameter(AudioUnit& unit) {
    for (const auto& p : unit.parameterTree()->allParameters()) {
        // Switches and lists take whole steps only, so 30 % of their range would not be a valid
        // choice.
        const bool step = p->unit() == U::indexed || p->unit() == U::boolean;
        // A step goes to its maximum, or one below if it is there already: a switch that is 1
        // becomes 0, a list from 0 to 10 becomes 10. Calling this twice in a row therefore moves
        // steps back and forth. Other values go to 30 % of the range, for example 10 to 24000 Hz
        // gives 7207 Hz.
        p->setValue(step ? p->maxValue() - (p->value() == p->maxValue() ? 1 : 0)
                         : p->minValue() + 0.3f * (p->maxValue() - p->minValue()));
    }
}

TEST(PlatformEffectUnits, FullStateRestoresEveryParameterAndTheSameSound) {
    const Samples input = noise(0.1f, 24000);
    for (const auto& kind : allPlatformUnits()) {
        SCOPED_TRACE(kind.name);
        const auto original = kind.make();
        // Moves the values away from their defaults; otherwise a restore that did nothing would
        // pass as well.
        setEveryParameter(*original);
        const auto state = original->fullState();
        ASSERT_TRUE(state);
        const auto restored = kind.make();
        restored->setFullState(state);
        for (const auto& p : original->parameterTree()->allParameters())
            EXPECT_EQ(restored->parameterTree()->parameterWithAddress(p->address())->value(), p->value()) << p->address();
        // Both units render for the first time here, so neither carries sound left from earlier
        // input, and the results can be compared sample for sample without a tolerance.
        const Samples a = EffectHarness(original).run(input), b = EffectHarness(restored).run(input);
        EXPECT_EQ(a, b);
    }
}

TEST(PlatformEffectUnits, BypassPassesTheInputAndCrossfadesBothWays) {
    const Samples input = sine(200, 0.25f, 48000);
    for (const auto& kind : allPlatformUnits()) {
        SCOPED_TRACE(kind.name);
        {
            const auto unit = kind.make();
            setEveryParameter(*unit);
            // Bypass is set before the harness is built, so the output has to equal the input from
            // the very first sample, with no fade and no delay.
            unit->setShouldBypassEffect(true);
            EXPECT_TRUE(unit->shouldBypassEffect());
            EXPECT_EQ(EffectHarness(unit).run(input), input);
        }
        const auto unit = kind.make();
        setEveryParameter(*unit);
        EffectHarness harness(unit);
        std::array<Samples, 2> out{Samples(input.size()), Samples(input.size())};
        // The callback compares positions for equality, so a switch happens only if the harness
        // stops exactly there. 12032 and 30208 are 47 and 118 times 256; keep them on block
        // boundaries.
        harness.runInto(input, input, out, [&](std::size_t at) {
            if (at == 12032) unit->setShouldBypassEffect(true);
            if (at == 30208) unit->setShouldBypassEffect(false);
        });
        // From 10 ms after the switch the input is heard exactly; the switch itself does not click.
        EXPECT_TRUE(std::equal(input.begin() + 12032 + 480, input.begin() + 30208, out[0].begin() + 12032 + 480));
        // The window covers 2400 samples from the switch, 50 ms at 48 kHz, which includes the 10
        // ms crossfade.
        EXPECT_LT(clickEnergyDB(out[0], 12032, 12032 + 2400), -60) << "into bypass";
        EXPECT_LT(clickEnergyDB(out[0], 30208, 30208 + 2400), -60) << "out of bypass";
    }
}

TEST(PlatformEffectUnits, NonFiniteAndRunawayInputLeavesNoTraceOnceItStops) {
    const std::size_t frames = 4 * 48000, faultAt = 12032;
    Samples clean = sine(300, 0.25f, frames);
    Samples faulty = clean;
    const float faults[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), FLT_MAX, -FLT_MAX};
    // The five faults take turns through 2048 samples, about 43 ms, so that NaN, both infinities
    // and both finite extremes meet the unit's state in quick succession.
    for (std::size_t i = 0; i < 2048; ++i) faulty[faultAt + i] = faults[i % 5];
    for (const auto& kind : allPlatformUnits()) {
        SCOPED_TRACE(kind.name);
        // Two units with equal settings: one hears only the clean tone and shows how loud the
        // other should be once it has recovered.
        const auto reference = kind.make(), unit = kind.make();
        for (const auto& u : {reference, unit}) {
            // Full feedback keeps a fault around if anything can.
            if (std::string(kind.name) == "Delay") u->parameterTree()->parameterWithAddress(DelayUnit::feedback)->setValue(100);
        }
        const Samples expected = EffectHarness(reference).run(clean);
        const Samples got = EffectHarness(unit).run(faulty);
        // Covers the whole output, the burst included: not even one sample may be NaN or infinite
        // while the faults arrive.
        EXPECT_TRUE(std::all_of(got.begin(), got.end(), [](float x) { return std::isfinite(x); }));
        // Only the last 100 ms are compared, about 3.6 s after the burst ended, which leaves time
        // for reverb tails and gain reduction to fade.
        const std::size_t tail = frames - 4800;
        if (std::string(kind.name) != "Delay") {  // a delay at full feedback repeats the loud burst for ever
            EXPECT_NEAR(dB(rms(got, tail, frames) / rms(expected, tail, frames)), 0.0, 0.5);
        }
    }
}

TEST(PlatformEffectUnits, ABlockWhoseOutputIsNotFiniteIsSilencedCountedAndTheKernelReset) {
    const auto unit = std::make_shared<RunawayUnit>();
    EffectHarness harness(unit);
    // Read after the harness is set up, so that resets made during preparation do not count
    // towards the one expected below.
    const int resetsAtStart = unit->switches->resets.load();
    const Samples input = sine(300, 0.25f, 256);

    unit->switches->fault = true;
    // The whole block has to be zero, not just the samples that were not finite.
    EXPECT_EQ(harness.run(input), Samples(256, 0.0f));
    unit->switches->fault = false;
    // The next block passes through exactly, so nothing of the fault is left in the unit. It also
    // must not raise the two counts checked below.
    EXPECT_EQ(harness.run(input), input);
    EXPECT_EQ(unit->switches->resets.load() - resetsAtStart, 1);
    EXPECT_EQ(unit->silencedRenders(), 1u);
    EXPECT_EQ(harness.allocationsWhileRendering, 0u);
}

// The state of a damaged or hostile file: 1 to 16 bands of resonant high-pass at 24 kHz, the top of the
// range, 0.05 octaves wide, global gain 0. At 48 kHz and below the rate holds none of the resonance: each
// band lifts nothing, so the unit is never louder than its input, and falls silent with it.
TEST(PlatformEffectUnits, ResonantHighPassesAtTheTopOfTheRangeNeverRiseAboveTheInput) {
    // 24 kHz is exactly half the rate at 48000 and lies above half of it, 22050, at 44100; the
    // last case covers a frequency the rate cannot hold.
    const struct {
        int bands;
        double rate;
    } cases[] = {{1, 48000}, {3, 48000}, {8, 48000}, {16, 48000}, {16, 44100}};
    // The sound fills the first half and the second half is silent, so one run shows both the
    // level and how the filters ring out.
    const std::size_t playing = 24000, frames = 48000;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.bands) + " bands at " + std::to_string(c.rate));
        for (const Samples& sound : {sine(1000, 1.0f, playing), noise(0.3f, playing)}) {
            const auto unit = make<NBandEQUnit>();
            unit->outputBusses()[0].setFormat(AudioFormat::standard(c.rate, 2));
            for (int b = 0; b < c.bands; ++b) {
                // Each band's parameter lies at the base address plus the band index. `bypassBand`
                // has to be written as 0 because bands start out bypassed, and a bypassed band
                // would make the test pass without filtering.
                for (const auto& [address, value] : {std::pair{NBandEQUnit::filterType, 4.0f},
                                                     {NBandEQUnit::frequency, 24000.0f},
                                                     {NBandEQUnit::bandwidth, 0.05f},
                                                     {NBandEQUnit::bypassBand, 0.0f}})
                    unit->parameterTree()->parameterWithAddress(address + b)->setValue(value);
            }
            EffectHarness harness(unit);
            // Exact zeros are expected: filters that start from rest have nothing to ring with.
            // The same harness then plays the sound.
            EXPECT_EQ(harness.run(Samples(frames, 0.0f)), Samples(frames, 0.0f)) << "silence from the start";
            Samples input(frames, 0.0f);
            std::copy(sound.begin(), sound.end(), input.begin());
            const Samples out = harness.run(input);
            EXPECT_LE(peak(out, 0, playing), peak(input)) << "while it plays";
            // Sixteen sections on one pair of poles ring on for a few milliseconds, not for seconds.
            EXPECT_LT(peak(out, playing + 4800, frames), 1e-6f) << "0.1 s after it fell silent";
        }
    }
}

TEST(PlatformEffectUnits, RenderingNeverAllocates) {
    if (!AllocationCounter::supported()) GTEST_SKIP() << "the sanitizers replace the allocator";
    const Samples input = noise(0.3f, 96000);
    for (const auto& kind : allPlatformUnits()) {
        SCOPED_TRACE(kind.name);
        const auto unit = kind.make();
        EffectHarness harness(unit);
        std::array<Samples, 2> out{Samples(input.size()), Samples(input.size())};
        // Fetched once before rendering, so the callback only walks a list that exists already.
        const auto& parameters = unit->parameterTree()->allParameters();
        harness.runInto(input, input, out, [&](std::size_t at) {
            // Every parameter moves now and then, and the unit is bypassed for a while, as a user would.
            if (at % 8192 == 0) setEveryParameter(*unit);
            // Together with the line above, every parameter jumps twice in 8192 frames. Going to
            // the minimum in between also means that steps reach their maximum on the next call
            // instead of alternating.
            if (at % 8192 == 4096) for (const auto& p : parameters) p->setValue(p->minValue());
            // Runs on each callback, so the same value is mostly written again; it changes only on
            // entering and on leaving the range from 40000 to 60000.
            unit->setShouldBypassEffect(at > 40000 && at < 60000);
        });
        EXPECT_EQ(harness.allocationsWhileRendering, 0u);
    }
}

TEST(PlatformEffectUnits, ParameterJumpsGlideWithoutClicks) {
    using NB = NBandEQUnit;
    // One jump for each case. What `before` does not list stays at its default: the Reverb case
    // for address 1 goes from 50 to 100 while address 0 is held at 30.
    const struct {
        const char* unit;
        std::map<AUParameterAddress, AUValue> before;
        AUParameterAddress address;
        AUValue after;
    } cases[] = {
        {"HighPass", {{0, 20}}, 0, 180},
        {"LowShelf", {{0, 200}}, 1, 12},
        {"ParametricEQ", {{0, 200}}, 2, -20},
        {"NBandEQ", {{NB::frequency, 200}, {NB::gain, -30}}, NB::bypassBand, 0},
        {"NBandEQ", {{NB::frequency, 200}, {NB::gain, -30}, {NB::bypassBand, 0}}, NB::filterType, NB::bandStop},
        {"GraphicEQ", {{2, 12}}, 10000, 1},
        {"DynamicsProcessor", {}, 0, -40},
        {"PeakLimiter", {}, 2, 20},
        {"PeakLimiter", {{2, 20}}, 0, 0.001f},
        {"Reverb", {{0, 0}}, 0, 100},
        {"Reverb", {{0, 30}}, 3, 0.08f},
        {"Reverb", {{0, 30}}, 1, 100},
        {"Reverb", {{0, 30}}, 2, 100},
        {"Delay", {{0, 50}, {1, 0.1f}}, 1, 0.3f},
        {"Delay", {{0, 50}, {1, 0.1f}, {2, 50}}, 3, 500},
        {"VoiceIsolation", {{0, 0}}, 0, 100},
        {"TimePitch", {}, 1, 700},
    };
    // The jump comes after 188 blocks of 256, about one second in, when the unit has settled.
    // `change` has to be a position the callback really gets, or the parameter would not move and
    // the test would prove nothing.
    const std::size_t frames = 96000, change = 48128;
    const Samples input = sine(200, 0.25f, frames);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.unit) + " @" + std::to_string(c.address));
        const auto unit = makeNamed(c.unit);
        // Written before the harness is built, so that these values belong to the starting sound
        // and are not jumps themselves.
        for (const auto& [address, value] : c.before) unit->parameterTree()->parameterWithAddress(address)->setValue(value);
        EffectHarness harness(unit);
        std::array<Samples, 2> out{Samples(frames), Samples(frames)};
        harness.runInto(input, input, out, [&](std::size_t at) {
            if (at == change) unit->parameterTree()->parameterWithAddress(c.address)->setValue(c.after);
        });
        // The change may not add more than what the unit's sound has anyway before or after it.
        const double steady = std::max(clickEnergyDB(out[0], change - 9600, change),
                                       clickEnergyDB(out[0], change + 28800, change + 38400));
        const double transition = clickEnergyDB(out[0], change, change + 9600);
        // The jump may exceed the steady level by 10 dB, but the limit does not drop below -80 dB:
        // a steady -60 allows up to -50, a steady -100 allows up to -80. Without that floor, very
        // clean units would fail on inaudible residue.
        EXPECT_LT(transition, std::max(steady + 10, -80.0)) << "steady " << steady;
    }
}

}  // namespace
}  // namespace fw
