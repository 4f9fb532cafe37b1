// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "App/PatchModel/CuratedFilters.hpp"
#include "AudioUnits/AudioUnit.hpp"
#include "FerrowaveCore/Units/BuiltIn/BuiltInAudioUnits.hpp"
#include "FerrowaveCore/Units/BuiltIn/EqualizerAU.hpp"
#include "Foundation/VirtualTime.hpp"

namespace fw {
namespace {

using Values = CuratedFilter::ParameterValues;
namespace Curated = CuratedFilters;

// Loads the filter's unit the way a patch loads a slot's unit: through its descriptor.
std::shared_ptr<AudioUnit> load(const CuratedFilter& filter) {
    std::shared_ptr<AudioUnit> loaded;
    filter.descriptor.instantiate([&loaded](std::shared_ptr<AudioUnit> unit, std::exception_ptr) { loaded = unit; });
    VirtualTime::runPending();
    return loaded;
}

AUValue valueAt(const AudioUnit& unit, AUParameterAddress address) {
    return unit.parameterTree()->parameterWithAddress(address)->value();
}

// Every entry with a knob: all but the equaliser, which is edited on its curve.
std::vector<const CuratedFilter*> entriesWithAKnob() {
    std::vector<const CuratedFilter*> entries;
    for (const CuratedFilter& filter : Curated::all())
        if (&filter != &Curated::equalizer()) entries.push_back(&filter);
    return entries;
}

// The platform's units and the program's own, registered as at launch.
class CuratedFiltersOnUnits : public ::testing::Test {
protected:
    void SetUp() override { registerBuiltInAudioUnits(); }
};

TEST_F(CuratedFiltersOnUnits, EveryAddressExistsAndTheStartingStateAndKnobReadBack) {
    ASSERT_EQ(entriesWithAKnob().size(), 13u);
    for (const CuratedFilter* filter : entriesWithAKnob()) {
        SCOPED_TRACE(filter->id);
        const auto unit = load(*filter);
        ASSERT_TRUE(unit);
        ASSERT_TRUE(unit->parameterTree());
        // A missing address would be passed over silently and the knob would do nothing.
        Values written = filter->preset;
        written.merge(filter->macro.apply(filter->defaultMacro));
        for (const auto& [address, value] : written)
            ASSERT_TRUE(unit->parameterTree()->parameterWithAddress(address)) << address;

        filter->applyInitialState(*unit);
        for (const auto& [address, value] : written) EXPECT_FLOAT_EQ(valueAt(*unit, address), value) << address;
        EXPECT_NEAR(filter->macro.readBack(valueAt(*unit, filter->macro.readAddress)), filter->defaultMacro, 1e-6);

        // The whole knob travel fits the unit's ranges: each position reads back where it was set.
        for (double x : {0.0, 0.3, 0.75, 1.0}) {
            CuratedFilter::write(filter->macro.apply(x), *unit->parameterTree());
            EXPECT_NEAR(filter->macro.readBack(valueAt(*unit, filter->macro.readAddress)), x, 1e-6) << x;
        }
    }
}

// The root-mean-square level of a sine of `hertz` after `unit`, in dB relative to its input.
double gainAt(AudioUnit& unit, double hertz) {
    constexpr std::uint32_t kBlock = 256;
    constexpr int kBlocks = 400;  // about 2 s: the notches and the level settle in the first half
    std::size_t frame = 0;
    double in = 0, out = 0;
    unit.allocateRenderResources();
    for (int block = 0; block < kBlocks; ++block) {
        const std::size_t first = frame;
        AURenderPullInputBlock pull = [&](AudioUnitRenderActionFlags*, const AudioTimeStamp*, AUAudioFrameCount n,
                                          std::int64_t, AudioBufferList* list) -> OSStatus {
            for (std::uint32_t c = 0; c < list->numberBuffers; ++c)
                for (std::uint32_t i = 0; i < n; ++i)
                    static_cast<float*>(list->buffers[c].data)[i] =
                        0.5f * float(std::sin(2 * std::numbers::pi * hertz * double(first + i) / 48000));
            return 0;
        };
        AudioBuffer buffers[2] = {{1, 0, nullptr}, {1, 0, nullptr}};
        AudioBufferList list{2, buffers};
        AudioUnitRenderActionFlags flags = 0;
        const AudioTimeStamp time{double(frame), 0};
        EXPECT_EQ(unit.render(&flags, &time, kBlock, 0, &list, &pull), AUStatus::noErr);
        if (block >= kBlocks / 2) {
            for (std::uint32_t i = 0; i < kBlock; ++i) {
                const double x = 0.5 * std::sin(2 * std::numbers::pi * hertz * double(frame + i) / 48000);
                const double y = static_cast<const float*>(buffers[0].data)[i];
                in += x * x;
                out += y * y;
            }
        }
        frame += kBlock;
    }
    unit.deallocateRenderResources();
    return 10 * std::log10(out / in);
}

TEST_F(CuratedFiltersOnUnits, TheEqualiserKeepsItsBandsAndEveryParameter) {
    const auto unit = load(Curated::equalizer());
    ASSERT_TRUE(unit);
    ASSERT_NE(dynamic_cast<EqualizerAU*>(unit.get()), nullptr);
    const auto before = unit->fullState();
    ASSERT_TRUE(before && before->contains(EqualizerAU::bandsStateKey));
    Curated::equalizer().applyInitialState(*unit);
    EXPECT_EQ(unit->fullState(), before);
}

TEST_F(CuratedFiltersOnUnits, HumRemovalCutsTheMainsAndItsHarmonicsAndLeavesTheVoice) {
    const auto unit = load(Curated::brummen());
    ASSERT_TRUE(unit);
    Curated::brummen().applyInitialState(*unit);
    // Half the knob: notches of −15 dB at 50, 100 and 150 Hz.
    for (double hum : {50.0, 100.0, 150.0}) EXPECT_LT(gainAt(*unit, hum), -12) << hum;
    EXPECT_NEAR(gainAt(*unit, 1000), 0, 0.5);

    CuratedFilter::write(Curated::brummen().macro.apply(0), *unit->parameterTree());
    EXPECT_NEAR(gainAt(*unit, 50), 0, 0.5);
}

}  // namespace
}  // namespace fw
