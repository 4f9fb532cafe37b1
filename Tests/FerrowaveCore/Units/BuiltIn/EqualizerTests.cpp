// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <thread>

#include "FerrowaveCore/Units/BuiltIn/EqualizerAU.hpp"
#include "FerrowaveCore/Units/BuiltIn/UnitRenderer.hpp"
#include "Support/Audio/ClickEnergy.hpp"

namespace fw {
namespace {

using test::makeUnit;
using test::Stereo;
using test::UnitRenderer;
using Kind = EQBand::Kind;

// Checks the equalizer from its coefficients up to the rendered audio, its saved state, its
// spectrum and its use from two threads. Most audio tests render through UnitRenderer and compare
// the result with references built from makeBiquad: cascadeDB for levels, cascadeOutput for
// samples. Fixed dB values stand beside them, because a reference made by makeBiquad cannot reveal
// an error in makeBiquad itself. This rate has to agree with the default rate of test::sine, or
// the tones would miss the frequencies that the references assume.
constexpr float fs = 48000.0f;

// The bands are set before the resources are allocated, so no frame is rendered ahead of them.
std::shared_ptr<EqualizerAU> allocatedEqualizer(const std::vector<EQBand>& bands) {
    auto eq = makeUnit<EqualizerAU>("neqz");
    eq->setBands(bands);
    eq->allocateRenderResources();
    return eq;
}

/// The level change in dB the unit gives a sine of `frequency`, once settled.
float measuredGainDB(const std::shared_ptr<EqualizerAU>& eq, float frequency) {
    UnitRenderer host(eq);
    const Stereo in = Stereo::of(test::sine(24000, frequency, 0.25f));
    const Stereo out = host.run(in, 256);
    // Only the second half of the 24000 frames is measured. The first half lets the filters settle
    // and lets the remains of an earlier measurement on the same unit die away.
    return test::dB(test::rms(out.left, 12000) / test::rms(in.left, 12000));
}

// Bands run in series, so their gains multiply and their dB values add up. A disabled band adds 0
// dB.
float cascadeDB(const std::vector<EQBand>& bands, float frequency) {
    float sum = 0;
    for (const EQBand& band : bands) sum += makeBiquad(band, fs).magnitudeDB(frequency, fs);
    return sum;
}

TEST(EQBandTest, CoefficientsClampFrequencyAndQAndADisabledBandIsTheIdentity) {
    const auto same = [](const Biquad& a, const Biquad& b) {
        // Exact comparison is right here: a clamped value goes through the same arithmetic as the
        // limit itself.
        return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2;
    };
    // The upper frequency limit at this rate is 23520 Hz, just below half the sample rate. The
    // next two checks show the lower limits, 10 Hz for the frequency and 0.1 for Q.
    EXPECT_TRUE(same(makeBiquad({Kind::peak, 30000, 6, 1, true}, fs),
                     makeBiquad({Kind::peak, 23520, 6, 1, true}, fs)));
    EXPECT_TRUE(same(makeBiquad({Kind::lowPass, 5, 0, 1, true}, fs),
                     makeBiquad({Kind::lowPass, 10, 0, 1, true}, fs)));
    EXPECT_TRUE(same(makeBiquad({Kind::highShelf, 500, 3, 0, true}, fs),
                     makeBiquad({Kind::highShelf, 500, 3, 0.1f, true}, fs)));
    EXPECT_NEAR(makeBiquad({Kind::peak, 1000, 6, 1, true}, fs).magnitudeDB(1000, fs), 6.0f, 1e-3f);
    for (const float f : {20.0f, 1000.0f, 23000.0f}) {
        EXPECT_EQ(makeBiquad({Kind::peak, 1000, 12, 2, false}, fs).magnitudeDB(f, fs), 0.0f) << f;
        EXPECT_EQ(makeBiquad({Kind::highPass, 1000, 0, 1, false}, fs).magnitudeDB(f, fs), 0.0f) << f;
    }
}

TEST(EqualizerAUTest, FiltersASineSweepAsItsBandsSay) {
    // The bands overlap, so each tone tests the sum of several. The last one is disabled: if it
    // were applied, the level at 3000 Hz would be 12 dB too high.
    const std::vector<EQBand> bands{
        {Kind::highPass, 120, 0, 0.7f, true},  {Kind::peak, 1000, 9, 2, true},
        {Kind::lowShelf, 300, -6, 0.7f, true}, {Kind::highShelf, 8000, 4, 0.7f, true},
        {Kind::lowPass, 15000, 0, 0.7f, true}, {Kind::peak, 3000, 12, 1, false}};
    auto eq = allocatedEqualizer(bands);
    for (const float f : {40.0f, 200.0f, 700.0f, 1000.0f, 3000.0f, 10000.0f, 18000.0f}) {
        SCOPED_TRACE(f);
        EXPECT_NEAR(measuredGainDB(eq, f), cascadeDB(bands, f), 0.3f);
    }
    // These values do not come from cascadeDB. At 40 Hz the high-pass and the low shelf both cut,
    // and at 1000 Hz the 9 dB peak dominates.
    EXPECT_LT(measuredGainDB(eq, 40), -15.0f);
    EXPECT_NEAR(measuredGainDB(eq, 1000), 9.0f, 0.5f);
}

TEST(EqualizerAUTest, SoloPlaysOneBandAsABandPassUntilAnIndexNamesNoBand) {
    // The soloed band's kind, gain and enabled flag do not matter; its Q of 0 counts as 0.7.
    auto eq = allocatedEqualizer({{Kind::peak, 200, -12, 1, true}, {Kind::lowShelf, 2000, 12, 0, false}});
    const Biquad bandPass = Biquad::design(BiquadShape::bandPass, 2000, 0, 0.7f, fs);
    eq->setSolo(1);
    for (const float f : {2000.0f, 200.0f, 9000.0f})
        EXPECT_NEAR(measuredGainDB(eq, f), bandPass.magnitudeDB(f, fs), 0.2f) << f;
    EXPECT_NEAR(measuredGainDB(eq, 2000), 0.0f, 0.2f);

    // With two bands the valid indices are 0 and 1, so −1 and 2 lie just outside on either side.
    for (const int ends : {-1, 2}) {
        // Solo is switched on again in each round, so that the next call has something to end.
        eq->setSolo(1);
        eq->setSolo(ends);
        // The peak band gives −12 dB at 200 Hz, while the soloed band-pass would give about −17
        // dB, so the two cases cannot be confused.
        EXPECT_NEAR(measuredGainDB(eq, 200), -12.0f, 0.3f) << ends;
    }
}

TEST(EqualizerAUTest, KeepsAtMostEightBands) {
    auto eq = makeUnit<EqualizerAU>("neqz");
    EXPECT_EQ(eq->bands(), EQBand::defaults());
    std::vector<EQBand> nine;
    // Each band has its own frequency and gain, so the comparison shows which ones were kept: the
    // first eight, without the one at 900 Hz.
    for (int i = 0; i < 9; ++i) nine.push_back({Kind::peak, 100.0f * float(i + 1), float(i), 1, true});
    eq->setBands(nine);
    EXPECT_EQ(eq->bands(), std::vector<EQBand>(nine.begin(), nine.begin() + 8));
}

/// The output of `bands` from zero state over `input`, as a reference.
std::vector<float> cascadeOutput(const std::vector<EQBand>& bands, const std::vector<float>& input) {
    std::vector<float> out = input;
    for (const EQBand& band : bands) {
        Biquad section = makeBiquad(band, fs);
        // Filtering the whole buffer in place, section by section, gives the same result as
        // passing each sample through all sections, because a section depends only on its own
        // input and state.
        section.process(out.data(), out.data(), out.size());
    }
    return out;
}

TEST(EqualizerAUTest, AGainChangeKeepsTheFilterStateAndANewBandCrossfadesToFreshFilters) {
    const std::vector<EQBand> before{{Kind::lowShelf, 300, 6, 0.7f, true}, {Kind::peak, 2000, -6, 1, true}};
    auto eq = allocatedEqualizer(before);
    UnitRenderer host(eq);
    const std::vector<float> input = test::sine(12288, 220, 0.4f);
    // Renders 4096 frames in 16 calls. Blocks have to be taken in order from the one host, since
    // each continues the sine and the filter state of the block before.
    const auto block = [&](std::size_t at) {
        return host.run(Stereo::of(std::vector<float>(input.begin() + at, input.begin() + at + 4096)), 256)
            .left;
    };

    // Only gains change: the sections keep running, so the output is what one continuous filter with
    // the new coefficients from here on gives, sample for sample.
    std::vector<float> first = block(0);
    std::vector<EQBand> louder = before;
    louder[0].gainDB = 7;
    eq->setBands(louder);
    std::vector<float> second = block(4096);
    std::vector<Biquad> reference{makeBiquad(before[0], fs), makeBiquad(before[1], fs)};
    std::vector<float> expected(input.begin(), input.begin() + 8192);
    for (std::size_t s = 0; s < 2; ++s) {
        reference[s].process(expected.data(), expected.data(), 4096);
        // Replaces the coefficients and keeps the delayed samples, which is what the unit has to
        // do when only gains change.
        reference[s].takeCoefficients(makeBiquad(louder[s], fs));
        reference[s].process(expected.data() + 4096, expected.data() + 4096, 4096);
    }
    for (std::size_t i = 0; i < 4096; ++i) ASSERT_EQ(second[i], expected[4096 + i]) << i;

    // A third band: fresh sections, faded in over 256 frames without a click.
    std::vector<EQBand> three = louder;
    three.push_back({Kind::highPass, 20, 0, 0.7f, true});
    eq->setBands(three);
    std::vector<float> third = block(8192);
    const std::vector<float> fresh =
        cascadeOutput(three, std::vector<float>(input.begin() + 8192, input.end()));
    // Once the fade is over, only the fresh sections are heard. They started from zero state at
    // frame 8192, as the reference did.
    for (std::size_t i = EqualizerState::crossfadeFrames; i < 4096; ++i) ASSERT_EQ(third[i], fresh[i]) << i;
    std::vector<float> joined = second;
    joined.insert(joined.end(), third.begin(), third.end());
    // A reset without the fade adds −38 dB of click energy; a steady sine has −117 dB.
    EXPECT_LT(test::clickEnergyDB(joined, 4096 - 256, 4096 + 768), -60.0);
}

TEST(EqualizerAUTest, BandsTravelInTheFullStateAndAnythingElseLeavesThemAlone) {
    const std::vector<EQBand> custom{{Kind::highPass, 80, 0, 0.7f, true},
                                     {Kind::peak, 2500, -4.5f, 3, false}};
    auto eq = makeUnit<EqualizerAU>("neqz");
    eq->setBands(custom);
    // The state goes through its binary form and back, as it would when stored.
    const auto saved = PlistValue::parse(PlistValue(*eq->fullState()).toBinary());
    ASSERT_TRUE(saved && saved->dictionary());
    const PlistData* data = saved->find("fwEQBand")->data();
    ASSERT_NE(data, nullptr);
    // Key order, number format and the numbers for the kinds are all fixed here. Renumbering
    // EQBand::Kind would change the meaning of states already saved.
    EXPECT_EQ(std::string(data->begin(), data->end()),
              R"([{"kind":3,"frequency":80,"gainDB":0,"q":0.7,"enabled":true},)"
              R"({"kind":0,"frequency":2500,"gainDB":-4.5,"q":3,"enabled":false}])");

    auto restored = makeUnit<EqualizerAU>("neqz");
    restored->setFullState(*saved->dictionary());
    EXPECT_EQ(restored->bands(), custom);
    auto defaults = makeUnit<EqualizerAU>("neqz");
    eq->setFullState(defaults->fullState());
    EXPECT_EQ(eq->bands(), EQBand::defaults());

    const auto text = [](std::string s) { return PlistValue(PlistData(s.begin(), s.end())); };
    // Apart from the missing key, each entry breaks one thing. In the last one, 1e60 is valid JSON
    // but beyond the range of a float.
    const std::pair<const char*, std::optional<PlistValue>> garbage[] = {
        {"no key", std::nullopt},
        {"a string", PlistValue("[]")},
        {"not JSON", text("[{")},
        {"not an array", text(R"({"kind":0,"frequency":1,"gainDB":0,"q":1,"enabled":true})")},
        {"unknown kind", text(R"([{"kind":5,"frequency":1,"gainDB":0,"q":1,"enabled":true}])")},
        {"missing key", text(R"([{"kind":0,"frequency":1,"gainDB":0,"enabled":true}])")},
        {"wrong type", text(R"([{"kind":0,"frequency":1,"gainDB":0,"q":1,"enabled":1}])")},
        {"too large", text(R"([{"kind":0,"frequency":1e60,"gainDB":0,"q":1,"enabled":true}])")},
    };
    for (const auto& [what, value] : garbage) {
        // Only the band entry differs from a state that loads. The unit keeps its custom bands
        // from case to case, so any change shows.
        PlistDictionary state = *saved->dictionary();
        state.erase("fwEQBand");
        if (value) state.emplace("fwEQBand", *value);
        restored->setFullState(state);
        EXPECT_EQ(restored->bands(), custom) << what;
    }

    // A stored gain beyond the editor's ±18 dB, however far, is held to it; one within stays.
    PlistDictionary loud = *saved->dictionary();
    // Unlike 1e60 above, 3e38 still fits into a float, so it is accepted and then limited to 18
    // dB.
    loud.insert_or_assign("fwEQBand", text(R"([{"kind":0,"frequency":500,"gainDB":3e38,"q":1,"enabled":true},)"
                                           R"({"kind":1,"frequency":100,"gainDB":-1000,"q":1,"enabled":true},)"
                                           R"({"kind":2,"frequency":8000,"gainDB":17.5,"q":1,"enabled":true}])"));
    restored->setFullState(loud);
    ASSERT_EQ(restored->bands().size(), 3u);
    EXPECT_EQ(restored->bands()[0].gainDB, 18.0f);
    EXPECT_EQ(restored->bands()[1].gainDB, -18.0f);
    EXPECT_EQ(restored->bands()[2].gainDB, 17.5f);

    // A band that has no JSON form drops only the bands from the state.
    eq->setBands({{Kind::peak, std::numeric_limits<float>::quiet_NaN(), 0, 1, true}});
    const auto withoutBands = eq->fullState();
    ASSERT_TRUE(withoutBands);
    EXPECT_FALSE(withoutBands->contains("fwEQBand"));
    EXPECT_TRUE(withoutBands->contains("type"));
}

TEST(EqualizerAUTest, TheSpectrumPeaksInTheSinesBinAlsoWhileBypassed) {
    auto eq = makeUnit<EqualizerAU>("neqz");
    std::vector<float> spectrum;
    eq->spectrum(spectrum);
    // Before anything is rendered, the spectrum already has its full size of 512 bins, all at
    // zero.
    EXPECT_EQ(spectrum, std::vector<float>(512, 0.0f));

    eq->allocateRenderResources();
    UnitRenderer host(eq);
    const auto peak = [&](float binFrequency) {
        // 1024 frames fill one analysis window exactly, as the bins are fs / 1024 wide.
        host.run(Stereo::of(test::sine(1024, binFrequency, 1.0f)), 256);
        eq->spectrum(spectrum);
        return std::max_element(spectrum.begin(), spectrum.end()) - spectrum.begin();
    };
    // A full-scale sine centred on bin 64: half the Hann window's sum → −6.02 dB.
    EXPECT_EQ(peak(64 * fs / 1024), 64);
    // The scale maps −80 dB to 0 and 0 dB to 1, so −6.02 dB reads about 0.925.
    EXPECT_NEAR(spectrum[64], (20 * std::log10(0.5f) + 80) / 80, 1e-4f);
    EXPECT_EQ(spectrum[10], 0.0f);

    eq->setShouldBypassEffect(true);
    // A different bin than before, so a spectrum left over from the first tone would fail.
    EXPECT_EQ(peak(100 * fs / 1024), 100);
}

TEST(EqualizerAUTest, RendersOnItsOwnThreadWhileTheEditorChangesBandsAndReadsTheSpectrum) {
    auto eq = allocatedEqualizer(EQBand::defaults());
    std::atomic<bool> stop{false};
    std::atomic<int> renders{0};
    std::thread render([&] {
        UnitRenderer host(eq);
        const Stereo block = Stereo::of(test::noise(256, 0.5f, 9));
        while (!stop.load()) {
            const Stereo out = host.run(block, 256);
            for (const float y : out.left) ASSERT_TRUE(std::isfinite(y));
            renders.fetch_add(1);
        }
    });
    std::vector<float> spectrum;
    // Goes on past 300 edits until 50 blocks have been rendered, so that the edits really overlap
    // with rendering even if the thread starts late.
    for (int i = 0; i < 300 || renders.load() < 50; ++i) {
        // The different moduli keep changing the combination of bands, solo and bypass. Gains run
        // from −6 to 6 dB, and the high-pass is off in every third round.
        eq->setBands({{Kind::peak, 200.0f + float(i % 50) * 100, float(i % 13) - 6, 1, true},
                      {Kind::highPass, 40, 0, 0.7f, i % 3 != 0}});
        eq->setSolo(i % 7 == 0 ? 0 : -1);
        eq->spectrum(spectrum);
        eq->setShouldBypassEffect(i % 11 == 0);
    }
    stop.store(true);
    render.join();
    EXPECT_EQ(spectrum.size(), 512u);
}

}  // namespace
}  // namespace fw
