// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <array>
#include <atomic>
#include <functional>
#include <limits>
#include <thread>

#include "AudioUnits/AUError.hpp"
#include "AudioUnits/AudioComponentManager.hpp"
#include "FerrowaveCore/Units/AudioUnitDescriptor.hpp"
#include "FerrowaveCore/Units/BuiltIn/AWState.hpp"
#include "FerrowaveCore/Units/BuiltIn/AirwindowsAU.hpp"
#include "FerrowaveCore/Units/BuiltIn/BuiltInAudioUnits.hpp"
#include "FerrowaveCore/Units/BuiltIn/DenoiseUnit.hpp"
#include "FerrowaveCore/Units/BuiltIn/EqualizerAU.hpp"
#include "FerrowaveCore/Units/BuiltIn/UnitRenderer.hpp"
#include "Foundation/VirtualTime.hpp"
#include "Support/Audio/ClickEnergy.hpp"

namespace fw {
namespace {

using test::largestStep;
using test::makeUnit;
using test::Stereo;
using test::UnitRenderer;
using ::testing::ElementsAre;

// Puts Ferrowave's built-in effects through one common set of rendering checks, then looks at what
// is particular to some of them. allUnits() supplies a factory per effect, and the parameterized
// tests run once for each: they make a fresh unit, set parameters or bypass, allocate its render
// resources and drive it through a UnitRenderer that plays the host. Rendering works only between
// allocation and deallocation. The remaining tests cover registration, how parameters reach the
// kernel and travel in saved state, and recovery from bad output, for which a fake kernel is
// plugged straight into the render state.
struct UnitCase {
    // Doubles as the last part of the test's name, so it must be unique in the list and consist of
    // characters that GoogleTest accepts there.
    const char* subType;
    // A factory and not a finished unit, because every test needs one without history, and some
    // compare two units of the same kind.
    std::function<std::shared_ptr<AudioUnit>()> make;
};

// GoogleTest finds this overload when it prints a parameter; without it, the struct would appear
// as raw bytes.
void PrintTo(const UnitCase& c, std::ostream* os) {
    *os << c.subType;
}

// A new built-in effect gets the common checks only once it has a row here. The first three share
// one class and differ in the subtype that selects the kernel.
std::vector<UnitCase> allUnits() {
    return {
        {"awde", [] { return makeUnit<AirwindowsAU>("awde"); }},
        {"awsg", [] { return makeUnit<AirwindowsAU>("awsg"); }},
        {"awpc", [] { return makeUnit<AirwindowsAU>("awpc"); }},
        {"nspc", [] { return makeUnit<SpectralDenoiseAU>("nspc"); }},
        {"neqz", [] { return makeUnit<EqualizerAU>("neqz"); }},
    };
}

// Needs a unit with a parameter tree, so it cannot be used on the equalizer, which has none.
// std::to_string writes six decimals, hence entries such as "p0 Threshold = 0.500000".
std::vector<std::string> parameterNames(const AudioUnit& unit) {
    std::vector<std::string> names;
    for (const auto& p : unit.parameterTree()->allParameters())
        names.push_back(p->identifier() + " " + p->displayName() + " = " + std::to_string(p->value()));
    return names;
}

TEST(BuiltInAudioUnitsTest, RegistersTheFiveEffectsOnceAndInstantiatesThemByDescription) {
    registerBuiltInAudioUnits();
    // A subtype of 0 matches any subtype, so this query finds all effects by this maker.
    const auto query = AudioComponentDescription{AudioComponentCode::effect, 0, fourCharCode("Fwtc"), 0, 0};
    const auto components = AudioComponentManager::shared().components(query);
    // Registering again must leave the list exactly as it was, without duplicates and in the same
    // order.
    registerBuiltInAudioUnits();
    EXPECT_EQ(AudioComponentManager::shared().components(query), components);
    const auto platformHighPass =
        AudioComponentDescription{AudioComponentCode::effect, fourCharCode("hpas"), fourCharCode("appl"), 0, 0};
    EXPECT_EQ(AudioComponentManager::shared().components(platformHighPass).size(), 1u);

    std::vector<std::string> listed;
    for (const AudioComponent& c : components)
        listed.push_back(fourCCString(c.audioComponentDescription.componentSubType) + " " +
                         c.manufacturerName + ": " + c.name + " v" + std::to_string(c.version));
    EXPECT_THAT(listed, ElementsAre("awde Ferrowave: Zischlaute weg v1", "awsg Ferrowave: Türsteher v1",
                                    "awpc Ferrowave: Lautheit v1", "nspc Ferrowave: Entrauschen v1",
                                    "neqz Ferrowave: Equalizer v1"));

    std::vector<std::shared_ptr<AudioUnit>> units;
    for (const AudioComponent& c : components) {
        const auto& d = c.audioComponentDescription;
        const AudioUnitDescriptor descriptor{c.name, d.componentType, d.componentSubType,
                                             d.componentManufacturer, c.manufacturerName};
        EXPECT_FALSE(descriptor.isThirdParty());
        // The callback writes to a local vector by reference, so its answer is collected within
        // the same round. This also keeps the units in the order of the components, on which the
        // indexes below rely.
        descriptor.instantiate(
            [&](std::shared_ptr<AudioUnit> unit, std::exception_ptr) { units.push_back(unit); });
        VirtualTime::runPending();
    }
    // Has to stop the test on a wrong count, since the checks below index up to units[4].
    ASSERT_EQ(units.size(), 5u);
    for (const auto& unit : units) {
        ASSERT_NE(unit, nullptr);
        EXPECT_TRUE(unit->isLoadedInProcess());
        EXPECT_EQ(unit->inputBusses().count(), 1u);
        EXPECT_EQ(unit->outputBusses().count(), 1u);
        EXPECT_EQ(unit->outputBusses()[0].format(), AudioFormat::standard(48000, 2));
        EXPECT_EQ(unit->maximumFramesToRender(), 4096u);
    }
    EXPECT_THAT(parameterNames(*units[0]),
                ElementsAre("p0 Intensity = 0.000000", "p1 Max DeEss = 0.500000", "p2 Frequency = 0.500000"));
    EXPECT_THAT(parameterNames(*units[1]), ElementsAre("p0 Threshold = 0.500000", "p1 Release = 0.500000",
                                                       "p2 Base Silence = 0.000000"));
    EXPECT_THAT(parameterNames(*units[2]), ElementsAre("p0 Boost = 0.500000", "p1 Dry/Wet = 1.000000"));
    EXPECT_THAT(parameterNames(*units[3]), ElementsAre("strength Stärke = 0.500000"));
    EXPECT_EQ(units[4]->parameterTree(), nullptr);
    // 0.016 s are 768 frames at 48 kHz; the bypass test below expects its output late by this
    // much.
    EXPECT_DOUBLE_EQ(units[3]->latency(), 0.016);
    EXPECT_NE(std::dynamic_pointer_cast<EqualizerAU>(units[4]), nullptr);
}

TEST(BuiltInAudioUnitsTest, ASubtypeWithoutAKernelFailsConstruction) {
    try {
        makeUnit<AirwindowsAU>("awxx");
        // Reached only if the constructor did not throw; it records the failure and leaves the
        // test.
        FAIL() << "constructed";
    } catch (const AUError& error) {
        EXPECT_EQ(error.domain(), "AirwindowsAU");
        EXPECT_EQ(error.code(), -1);
        EXPECT_EQ(error.description(), "Unbekannter Airwindows-subType");
    }
}

class BuiltInUnitShell : public ::testing::TestWithParam<UnitCase> {};

TEST_P(BuiltInUnitShell, AnswersTheShellsRenderStatusesBeforePullingAnything) {
    auto unit = GetParam().make();
    UnitRenderer host(unit);
    // One frame more than the 4096 a unit accepts, so that even the request that is too long has
    // memory behind it. The value 7 marks the outputs, which shows later whether a refused render
    // wrote to them.
    std::vector<float> in(4097, 0.25f), outL(4097, 7.0f), outR(4097, 7.0f);
    AudioBuffer buffers[2] = {{1, 4097 * 4, outL.data()}, {1, 4097 * 4, outR.data()}};
    AudioBufferList list{2, buffers};
    AudioUnitRenderActionFlags flags = 0;
    AudioTimeStamp time;

    // The render state itself, before allocation; the host-side render refuses too.
    const AUInternalRenderBlock block = unit->internalRenderBlock();
    // The block was fetched before allocation and is used again after it and after deallocation.
    // It must look up the unit's current state on each call and not keep the one it was created
    // in.
    EXPECT_EQ(block(&flags, &time, 256, 0, &list, nullptr, &host.pullBlock()), AUStatus::uninitialized);
    EXPECT_EQ(host.render(in.data(), in.data(), 256, list), AUStatus::uninitialized);

    unit->allocateRenderResources();
    const struct {
        const char* what;
        AUAudioFrameCount frames;
        bool pull;
        OSStatus expected;
    } cases[] = {
        {"no pull block", 256, false, AUStatus::noConnection},
        {"0 frames", 0, true, AUStatus::tooManyFramesToProcess},
        {"4097 frames", 4097, true, AUStatus::tooManyFramesToProcess},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(block(&flags, &time, c.frames, 0, &list, nullptr, c.pull ? &host.pullBlock() : nullptr),
                  c.expected)
            << c.what;
    }
    // Covers the refusals before allocation as well: none of them may take input from the host,
    // which would then be lost.
    EXPECT_EQ(host.pulls, 0);
    EXPECT_EQ(outL, std::vector<float>(4097, 7.0f));

    host.pullStatus = -50;
    // An error from the host's input is handed back unchanged. The next render succeeds, so one
    // failed pull does not leave the unit stuck, and 4096 frames are still within the limit.
    EXPECT_EQ(host.render(in.data(), in.data(), 4096, list), -50);
    host.pullStatus = 0;
    EXPECT_EQ(host.render(in.data(), in.data(), 4096, list), AUStatus::noErr);
    // One pull for the failed render and one for the good one, so a render asks for its input once
    // and does not retry.
    EXPECT_EQ(host.pulls, 2);

    unit->deallocateRenderResources();
    EXPECT_EQ(block(&flags, &time, 256, 0, &list, nullptr, &host.pullBlock()), AUStatus::uninitialized);
}

TEST_P(BuiltInUnitShell, BypassedOutputIsTheInputAsLateAsTheEffectAlsoThroughTheFallbackBuffers) {
    // Bypassed before it renders, the unit plays its input from the start, without a fade.
    auto unit = GetParam().make();
    unit->setShouldBypassEffect(true);
    unit->allocateRenderResources();
    EXPECT_TRUE(unit->shouldBypassEffect());
    UnitRenderer host(unit);
    const auto late = static_cast<std::size_t>(std::lround(unit->latency() * 48000));
    const Stereo input{test::noise(4096, 0.9f, 1), test::noise(4096, 0.9f, 2)};
    // Builds the expected output: the input moved back by the latency, with zeros before it
    // starts. With a latency of 768 frames, frame 4096 is input frame 3328. Testing from + i
    // against late first keeps the unsigned subtraction from wrapping around.
    const auto delayed = [&](const std::vector<float>& x, std::size_t from, std::size_t count) {
        std::vector<float> y(count);
        for (std::size_t i = 0; i < count; ++i) y[i] = from + i >= late ? x[from + i - late] : 0.0f;
        return y;
    };
    const Stereo out = host.run(input, 512);
    // Compared exactly, so bypass may not add gain, dither or rounding to the signal.
    EXPECT_EQ(out.left, delayed(input.left, 0, 4096));
    EXPECT_EQ(out.right, delayed(input.right, 0, 4096));

    // An output list without memory is pointed at the unit's own buffers.
    AudioBuffer buffers[2] = {{1, 0, nullptr}, {1, 0, nullptr}};
    AudioBufferList list{2, buffers};
    ASSERT_EQ(host.render(input.left.data(), input.right.data(), 300, list), AUStatus::noErr);
    for (const AudioBuffer& b : buffers) {
        ASSERT_NE(b.data, nullptr);
        EXPECT_EQ(b.dataByteSize, 300u * 4);
    }
    // What the unit has been given by then: the input, then its first 600 frames once more.
    std::vector<float> continued = input.right;
    // The unit's delay runs on across render calls, so the expected output comes from one
    // continuous stream of 4096 + 600 frames: the first 300 extra frames go to this render, the
    // rest to the one below.
    continued.insert(continued.end(), input.right.begin(), input.right.begin() + 600);
    EXPECT_EQ(
        std::vector<float>(static_cast<float*>(buffers[1].data), static_cast<float*>(buffers[1].data) + 300),
        delayed(continued, 4096, 300));

    // One output buffer for both channels keeps the right channel, written last.
    std::vector<float> one(300);
    AudioBuffer single{1, 300 * 4, one.data()};
    AudioBufferList oneList{1, &single};
    ASSERT_EQ(host.render(input.left.data() + 300, input.right.data() + 300, 300, oneList), AUStatus::noErr);
    // Starts at 4396 because 4096 + 300 frames have gone through by then.
    EXPECT_EQ(one, delayed(continued, 4396, 300));
}

TEST_P(BuiltInUnitShell, SwitchingTheBypassEitherWayCrossfadesInPhaseWithoutAStep) {
    // A steady 220 Hz tone at −12 dBFS; half a second lets every effect settle on it (the noise
    // reducer's floor too), then the bypass switches at a buffer boundary.
    constexpr std::size_t switchAt = 94 * 256, frames = switchAt + 12000;
    const Stereo tone = Stereo::of(test::sine(frames, 220, 0.2512f));
    // 48000 / 220 is about 218.2 frames. Measuring the level over whole cycles keeps it from
    // rising and falling with the phase of the tone.
    constexpr std::size_t period = 218;  // one cycle of the tone, near enough
    for (const bool toBypass : {true, false}) {
        SCOPED_TRACE(toBypass ? "bypassed" : "brought back");
        // Every knob at its top and a band on the tone: each unit changes the tone as far as it can.
        auto unit = GetParam().make();
        // The equalizer has no parameter tree, so this skips it and its band is set separately.
        if (auto tree = unit->parameterTree())
            for (const auto& p : tree->allParameters()) p->setValue(1.0f);
        if (auto* eq = dynamic_cast<EqualizerAU*>(unit.get()))
            eq->setBands({EQBand{EQBand::Kind::peak, 220, 12, 1, true}});
        // Set before allocation, so the unit begins in the opposite state without a fade and the
        // only switch is the one under test.
        unit->setShouldBypassEffect(!toBypass);
        unit->allocateRenderResources();
        UnitRenderer host(unit);
        Stereo out = host.run(Stereo{{tone.left.begin(), tone.left.begin() + switchAt},
                                     {tone.right.begin(), tone.right.begin() + switchAt}},
                              256);
        unit->setShouldBypassEffect(toBypass);
        const Stereo after = host.run(Stereo{{tone.left.begin() + switchAt, tone.left.end()},
                                             {tone.right.begin() + switchAt, tone.right.end()}},
                                      256);
        // Joined into one signal so that the step across the seam between the two runs is measured
        // too.
        out.left.insert(out.left.end(), after.left.begin(), after.left.end());

        // No step beyond twice the signal's own on either side of the switch (the unit may change
        // its level), and no dip while the two are blended: they are in phase.
        const float ownStep = std::max(largestStep(out.left, switchAt - 4800, switchAt),
                                       largestStep(out.left, frames - 4800, frames));
        // The tone's own largest step is about 0.2512 × 2π × 220 / 48000 = 0.007 at input level.
        // Cutting from one level to another away from a zero crossing could jump many times that.
        EXPECT_LE(largestStep(out.left, switchAt - 4800, frames), 2 * ownStep);
        const float quieter = std::min(test::rms(out.left, switchAt - 4 * period, switchAt),
                                       test::rms(out.left, frames - 4 * period, frames));
        // Slides a window of one cycle over the first 50 ms after the switch, 16 frames at a time.
        // If the dry signal were not delayed to match the effect, the two could partly cancel
        // mid-fade and the level would drop below 90 percent of the quieter side.
        for (std::size_t at = switchAt; at + period < switchAt + 2400; at += 16)
            ASSERT_GE(test::rms(out.left, at, at + period), 0.9f * quieter) << at - switchAt;
        EXPECT_EQ(host.allocationsWhileRendering, 0u);
    }
}

TEST_P(BuiltInUnitShell, NonFiniteAndHotInputNeverSilenceTheUnitForGood) {
    auto unit = GetParam().make();
    unit->allocateRenderResources();
    // A twin that does not get the bad input and serves as the reference. Both receive the same
    // setting below, or their levels could not be compared.
    auto fresh = GetParam().make();
    fresh->allocateRenderResources();
    if (auto* p = unit->parameterTree() ? unit->parameterTree()->parameterWithAddress(0) : nullptr)
        p->setValue(0.7f);
    if (auto* p = fresh->parameterTree() ? fresh->parameterTree()->parameterWithAddress(0) : nullptr)
        p->setValue(0.7f);
    UnitRenderer host(unit), freshHost(fresh);

    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    // An amplitude of 30 is far above full scale. The bad samples sit in both channels and in
    // blocks 0 and 11 of 256 frames, so good audio lies between them.
    Stereo bad = Stereo::of(test::sine(4096, 440, 30.0f));
    bad.left[5] = nan;
    bad.right[9] = inf;
    bad.left[3000] = -inf;
    bad.right[3001] = 1e30f;
    host.run(bad, 256);
    // 1e30 is finite, but its square is beyond what a float can hold, so filters and level meters
    // that multiply samples can still reach infinity inside.
    host.run(Stereo::of(std::vector<float>(4096, 1e30f)), 256);

    // Two seconds: the noise reducer's floor follows a falling level within two of its 64-frame windows.
    const Stereo speech = Stereo::of(test::sine(96000, 300, 0.3f));
    const Stereo out = host.run(speech, 256);
    const Stereo expected = freshHost.run(speech, 256);
    for (std::size_t i = 0; i < out.size(); ++i)
        ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i])) << i;
    // Once it has settled, the unit sounds like one that never saw the bad input.
    EXPECT_NEAR(test::rms(out.left, 72000), test::rms(expected.left, 72000),
                0.1f * test::rms(expected.left, 72000));
    // Only the last half second, from frame 72000 of 96000, is compared, and within 10 percent:
    // the unit may take time to recover but has to arrive at the same level.
    EXPECT_NEAR(test::rms(out.right, 72000), test::rms(expected.right, 72000),
                0.1f * test::rms(expected.right, 72000));
}

TEST_P(BuiltInUnitShell, RenderingNeverAllocates) {
    if (!test::AllocationCounter::supported()) GTEST_SKIP() << "the sanitizers replace the allocator";
    auto unit = GetParam().make();
    // Comes before the renderer starts counting, as this is the place where a unit may allocate
    // its memory.
    unit->allocateRenderResources();
    UnitRenderer host(unit);
    const Stereo input = Stereo::of(test::noise(8192, 0.5f, 8));
    auto* eq = dynamic_cast<EqualizerAU*>(unit.get());
    // Block sizes, parameters, bands, solo and bypass change between renders, as a user and a host would.
    for (int round = 0; round < 12; ++round) {
        // The values step through 0, 1/3, 2/3 and 1, so both ends of the range are included.
        if (auto tree = unit->parameterTree())
            for (const auto& p : tree->allParameters()) p->setValue(float(round % 4) / 3.0f);
        if (eq) {
            // Between 1 and 8 bands, from 300 Hz in the first round to 3600 Hz in the last.
            // Building this vector allocates, but outside a render, so it does not count.
            std::vector<EQBand> bands(1 + round % 8,
                                      EQBand{EQBand::Kind::peak, 300.0f * float(round + 1), 6, 1, true});
            eq->setBands(bands);
            eq->setSolo(round % 3 == 0 ? 0 : -1);
        }
        unit->setShouldBypassEffect(round % 5 == 4);
        // Mixes small, odd and largest permitted block sizes. Because 12 rounds go through the
        // four sizes three times while bypass comes in rounds 4 and 9, sizes and bypass do not
        // change in step.
        host.run(input, std::array<std::uint32_t, 4>{256, 100, 441, 4096}[round % 4]);
        ASSERT_EQ(host.lastStatus, AUStatus::noErr);
    }
    EXPECT_EQ(host.allocationsWhileRendering, 0u);
}

TEST_P(BuiltInUnitShell, RendersOnItsOwnThreadWhileTheHostChangesParametersAndBypass) {
    auto unit = GetParam().make();
    unit->allocateRenderResources();
    std::atomic<bool> stop{false};
    std::atomic<int> renders{0};
    // Resources are allocated before the thread starts and the renderer belongs to the thread, so
    // parameters and bypass are what the two threads change and read at the same time. There is no
    // check on the sound; a race shows up as a crash or under a thread sanitizer.
    std::thread render([&] {
        UnitRenderer host(unit);
        const Stereo block = Stereo::of(test::noise(256, 0.5f, 4));
        while (!stop.load()) {
            host.run(block, 256);
            renders.fetch_add(1);
        }
    });
    AUParameter* parameter = unit->parameterTree() ? unit->parameterTree()->parameterWithAddress(0) : nullptr;
    // Continues past 300 changes until 50 renders are done. Otherwise a fast loop could finish
    // before the render thread has started, and nothing would overlap.
    for (int i = 0; i < 300 || renders.load() < 50; ++i) {
        if (parameter) parameter->setValue(float(i % 10) / 10.0f);
        unit->setShouldBypassEffect(i % 5 == 0);
    }
    // Must come before join(), which would otherwise wait forever. The join in turn has to happen
    // before the unit and the atomics go out of scope, since the thread uses them by reference.
    stop.store(true);
    render.join();
}

INSTANTIATE_TEST_SUITE_P(AllUnits, BuiltInUnitShell, ::testing::ValuesIn(allUnits()),
                         [](const auto& info) { return std::string(info.param.subType); });

TEST(AirwindowsAUTest, ParametersReachTheKernelBeforeAndDuringAllocationAndSurviveIt) {
    auto loudness = makeUnit<AirwindowsAU>("awpc");
    AUParameter& dryWet = *loudness->parameterTree()->parameterWithAddress(1);
    dryWet.setValue(0.0f);  // all dry: the input passes within dither
    loudness->allocateRenderResources();
    UnitRenderer host(loudness);
    const Stereo quiet = Stereo::of(test::sine(4096, 300, 0.05f));
    const Stereo dry = host.run(quiet, 256);
    // The tolerance leaves room for the dither, which is still added when the mix is all dry.
    for (std::size_t i = 0; i < dry.size(); ++i) ASSERT_NEAR(dry.left[i], quiet.left[i], 1e-6f) << i;

    dryWet.setValue(1.0f);  // while allocated: at the next block
    const Stereo wet = host.run(quiet, 256);
    EXPECT_GT(test::rms(wet.left), 1.5f * test::rms(quiet.left));
    EXPECT_FLOAT_EQ(dryWet.value(), 1.0f);

    dryWet.setValue(std::numeric_limits<float>::quiet_NaN());  // the kernel would carry it into its state
    // The NaN is dropped when it is set, so the last good value stays both visible and in effect.
    EXPECT_FLOAT_EQ(dryWet.value(), 1.0f);
    // Nothing is rendered between this change and the deallocation, so the value must be kept
    // outside the kernel to reach the next allocation.
    dryWet.setValue(0.0f);
    loudness->deallocateRenderResources();
    loudness->allocateRenderResources();
    EXPECT_FLOAT_EQ(dryWet.value(), 0.0f);
    const Stereo again = host.run(quiet, 256);
    // Holds from the first frame, so a new allocation starts at the stored value and does not
    // glide there from the earlier 1.
    for (std::size_t i = 0; i < again.size(); ++i) ASSERT_NEAR(again.left[i], quiet.left[i], 1e-6f) << i;
}

TEST(AirwindowsAUTest, AParameterChangeGlidesInsteadOfJumping) {
    auto loudness = makeUnit<AirwindowsAU>("awpc");
    loudness->allocateRenderResources();
    UnitRenderer host(loudness);
    // The change lands on a crest of the sine, where wet and dry differ most.
    const Stereo quiet = Stereo::of(test::sine(8192, 25.25f * 48000 / 4096, 0.1f));
    // The tone makes 25.25 cycles in 4096 frames, so the second half starts a quarter cycle in,
    // exactly on a crest.
    const Stereo wet =
        host.run(Stereo::of(std::vector<float>(quiet.left.begin(), quiet.left.begin() + 4096)), 256);
    loudness->parameterTree()->parameterWithAddress(1)->setValue(0.0f);  // Dry/Wet: all dry
    const Stereo dry =
        host.run(Stereo::of(std::vector<float>(quiet.left.begin() + 4096, quiet.left.end())), 256);

    // The wet signal is well over twice the dry one; one jump between them would be a step of ~0.14.
    EXPECT_GT(test::rms(wet.left, 2048), 2 * test::rms(quiet.left));
    // The seam between the two runs is where a jump would fall, and it is not part of either
    // output, so it is measured first.
    float step = std::fabs(dry.left[0] - wet.left.back());
    for (std::size_t i = 1; i < AWState::paramRampFrames; ++i)
        step = std::max(step, std::fabs(dry.left[i] - dry.left[i - 1]));
    EXPECT_LT(step, 0.05f);
    // After the ramp the output must match the dry input, so the glide really ends at its target
    // and does not just approach it.
    for (std::size_t i = AWState::paramRampFrames; i < dry.size(); ++i)
        ASSERT_NEAR(dry.left[i], quiet.left[4096 + i], 1e-6f) << i;
}

// The shell every built-in unit renders through silences a block whose output is not finite, counts it
// and has the effect start again from a clean state; the next block plays.
TEST(BuiltInUnitRecoveryTest, ABlockWhoseOutputIsNotFiniteIsSilencedCountedAndTheKernelReset) {
    // The kernel's functions below capture nothing, so the switch and the counter have to be
    // static for them to reach.
    static std::atomic<bool> fault{false};
    static std::atomic<int> resets{0};
    AWKind kind;
    kind.subType = "test";
    // The fake kernel has no state of its own; the counter's address merely serves as a handle
    // that is not null, and destroy has nothing to release.
    kind.create = [] { return static_cast<AWKind::Handle>(&resets); };
    kind.destroy = [](AWKind::Handle) {};
    kind.reset = [](AWKind::Handle) { resets.fetch_add(1); };
    kind.setParam = [](AWKind::Handle, std::int32_t, float) {};
    // Only the left channel turns bad. The right one stays finite, which lets the test see that
    // the whole block is silenced and not just the broken channel.
    kind.process = [](AWKind::Handle, const float* inL, const float* inR, float* outL, float* outR,
                      std::int32_t frames, double) {
        for (std::int32_t i = 0; i < frames; ++i) {
            outL[i] = fault ? std::numeric_limits<float>::quiet_NaN() : inL[i];
            outR[i] = inR[i];
        }
    };
    AWState state;
    // The kind comes first, so that allocate() has a kernel to create.
    state.setKind(kind);
    state.allocate(256, AudioFormat::standard(48000, 2));
    const std::vector<float> input = test::sine(256, 300, 0.25f);
    const auto render = [&] {
        std::vector<float> left(256), right(256);
        AURenderPullInputBlock pull = [&](AudioUnitRenderActionFlags*, const AudioTimeStamp*,
                                          AUAudioFrameCount n, std::int64_t,
                                          AudioBufferList* list) -> OSStatus {
            for (std::uint32_t b = 0; b < list->numberBuffers; ++b)
                std::copy_n(input.data(), n, static_cast<float*>(list->buffers[b].data));
            return 0;
        };
        AudioBuffer buffers[2] = {{1, 1024, left.data()}, {1, 1024, right.data()}};
        AudioBufferList list{2, buffers};
        AudioUnitRenderActionFlags flags = 0;
        const AudioTimeStamp time{0, 0};
        // A silenced block still reports success, so the host sees no error and learns of it only
        // from the count.
        EXPECT_EQ(state.render(&flags, &time, 256, &list, &pull), AUStatus::noErr);
        return Stereo{left, right};
    };

    fault = true;
    const Stereo silenced = render();
    fault = false;
    const Stereo next = render();
    EXPECT_EQ(silenced.left, std::vector<float>(256, 0.0f));
    EXPECT_EQ(silenced.right, std::vector<float>(256, 0.0f)) << "both channels, the finite one too";
    EXPECT_EQ(next.left, input);
    // Exactly one reset for the one bad block: neither the setup nor the block that follows calls
    // for another.
    EXPECT_EQ(resets.load(), 1);
    EXPECT_EQ(state.shell().silencedRenders(), 1u);
}

TEST(AirwindowsAUTest, ParameterValuesTravelInTheFullState) {
    auto gate = makeUnit<AirwindowsAU>("awsg");
    gate->parameterTree()->parameterWithAddress(0)->setValue(0.25f);
    gate->parameterTree()->parameterWithAddress(2)->setValue(0.75f);
    // Goes through the binary form and back, so the state is shown to survive being stored as
    // bytes and not only being passed on in memory.
    const auto saved = PlistValue::parse(PlistValue(*gate->fullState()).toBinary());
    ASSERT_TRUE(saved && saved->dictionary());

    auto restored = makeUnit<AirwindowsAU>("awsg");
    restored->setFullState(*saved->dictionary());
    EXPECT_THAT(parameterNames(*restored), ElementsAre("p0 Threshold = 0.250000", "p1 Release = 0.500000",
                                                       "p2 Base Silence = 0.750000"));
    // A state of another kernel names other parameters and is not applied.
    auto deEsser = makeUnit<AirwindowsAU>("awde");
    // Both kernels call their parameters p0, p1 and p2, so the identifiers alone would match. The
    // gate's 0.25 must still not reach the de-esser, whose first value remains 0.
    deEsser->setFullState(*saved->dictionary());
    EXPECT_FLOAT_EQ(deEsser->parameterTree()->parameterWithAddress(0)->value(), 0.0f);
}

}  // namespace
}  // namespace fw
