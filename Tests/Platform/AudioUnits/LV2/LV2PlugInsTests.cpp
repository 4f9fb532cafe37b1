// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "AudioUnits/AudioComponentManager.hpp"
#include "AudioUnits/LV2/LV2PlugIns.hpp"
#include "AudioUnits/LV2/LV2Unit.hpp"
#include "AudioUnits/LV2/LV2World.hpp"
#include "Platform/AudioUnits/Effects/EffectHarness.hpp"

namespace fw {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using test::EffectHarness;
using test::Samples;

// Only the tests' own bundle is on the search path, whatever the machine has installed.
const bool searchPathSet = [] { return setenv("LV2_PATH", FW_TEST_LV2_PATH, 1) == 0; }();

constexpr const char* gainURI = "urn:ferrowave:test:gain";
constexpr const char* monoURI = "urn:ferrowave:test:monogain";
// Both test plug-ins have their gain at address 0, so this constant also serves the mono one; the
// delay is set on the stereo gain plug-in alone.
constexpr AUParameterAddress gainDB = 0;
constexpr AUParameterAddress delayFrames = 1;

// The scan runs once, at the first call, and its result stays for the life of the process, so the
// returned reference remains valid and later changes to LV2_PATH have no effect here. A URI that
// the scan did not find throws, which fails the calling test with the URI in the message.
const LV2PlugInInfo& found(const std::string& uri) {
    static const std::vector<LV2PlugInInfo> all = LV2PlugIns::scan();
    for (const auto& info : all)
        if (info.uri == uri) return info;
    throw std::runtime_error("not found: " + uri);
}

// Each unit gets a copy of the scanned description of its own, so nothing done to it can reach the
// cached one that other tests read.
std::shared_ptr<LV2Unit> make(const std::string& uri) {
    auto info = std::make_shared<LV2PlugInInfo>(found(uri));
    return std::make_shared<LV2Unit>(LV2PlugIns::componentDescription(uri), AudioComponentInstantiationOptions::none,
                                     std::move(info));
}

// The largest absolute sample from index `from` on. Skipping the first 4800 keeps whatever happens
// while a gain settles out of the measurement; of the 24000 samples of a tone 19200 remain. A
// buffer no longer than `from` yields 0, so short signals need a smaller start.
float peak(const Samples& s, std::size_t from = 4800) {
    float p = 0;
    for (std::size_t i = from; i < s.size(); ++i) p = std::max(p, std::abs(s[i]));
    return p;
}

// The amplitude of 0.5 is the first factor in the expected peaks below.
Samples tone() { return test::sine(1000, 0.5f, 24000); }

TEST(LV2PlugIns, DiscoveryDescribesEveryPlugInAndRefusesThoseNoSlotCanTake) {
    ASSERT_TRUE(searchPathSet);
    struct Case {
        const char* uri;
        const char* maker;
        const char* name;
        std::uint32_t inputs, outputs;
        const char* refusal;  // empty: usable
    };
    const Case cases[] = {
        {gainURI, "Ferrowave Prüfstand", "Testverstärker", 2, 2, ""},
        {monoURI, "Ferrowave Testwerk", "Monoverstärker", 1, 1, ""},
        {"urn:ferrowave:test:quad", "Ferrowave Testwerk", "Vierkanal", 4, 3, "4 Eingänge und 3 Ausgänge"},
        {"urn:ferrowave:test:worker", "Ferrowave Testwerk", "Hintergrundarbeiter", 1, 1,
         "braucht http://lv2plug.in/ns/ext/worker#schedule"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        const LV2PlugInInfo& info = found(c.uri);
        EXPECT_EQ(info.maker, c.maker);
        EXPECT_EQ(info.name, c.name);
        EXPECT_EQ(info.audioInputs, c.inputs);
        EXPECT_EQ(info.audioOutputs, c.outputs);
        // A plug-in has to be usable exactly when its row names no refusal. The reason is compared
        // by substring, so its wording around the fragment may change.
        EXPECT_EQ(info.usable(), *c.refusal == '\0');
        EXPECT_THAT(info.unusableReason, HasSubstr(c.refusal));
    }
    // The port index of the latency output, the one the parameter test expects to be missing from
    // the parameter tree.
    EXPECT_EQ(found(gainURI).latencyPort, 2u);
    EXPECT_TRUE(found(gainURI).hasState);
    EXPECT_FALSE(found(monoURI).hasState);
}

TEST(LV2PlugIns, RelativeSearchPathEntriesAreTakenFromTheWorkingDirectory) {
    const struct {
        const char* lv2Path;
        const char* expected;
    } cases[] = {
        {"lv2", "/home/u/build/lv2"},
        {"./lv2:../plugins/", "/home/u/build/lv2:/home/u/plugins/"},
        {"/usr/lib/lv2:lv2", "/usr/lib/lv2:/home/u/build/lv2"},
        {"~/.lv2:$HOME/lv2", "~/.lv2:$HOME/lv2"},
        {"", ""},
        {"::lv2:", "::/home/u/build/lv2:"},
    };
    // Relative entries are joined to the working directory and normalised: "../plugins/" under
    // /home/u/build becomes /home/u/plugins/, with its trailing slash kept. Absolute entries,
    // those beginning with ~ or $ and empty ones between colons pass through unchanged, and the
    // order stays the same.
    for (const auto& c : cases)
        EXPECT_EQ(LV2World::absoluteSearchPath(c.lv2Path, "/home/u/build"), c.expected) << c.lv2Path;

    // The world is made once per process: a fresh one (the test program run anew) in the bundle folder's
    // parent, with the folder named relative to it, finds the bundle.
    const std::filesystem::path folder = FW_TEST_LV2_PATH;
    // The style is a flag of the whole program, so it is put back afterwards for the tests that
    // follow. "threadsafe" runs the program anew for the child instead of only forking, which
    // gives it a world not yet made.
    const std::string previousStyle = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The directory and the search path change in the child only, and both must be set before its
    // first scan. The exit code tells what happened: 0 the bundle was found, 2 the directory could
    // not be entered, 3 the scan ended without it. The entry that does not exist comes first, so
    // it must not end the search.
    EXPECT_EXIT(
        {
            if (::chdir(folder.parent_path().c_str()) != 0) std::_Exit(2);
            setenv("LV2_PATH", ("./missing:" + folder.filename().string()).c_str(), 1);
            for (const auto& info : LV2PlugIns::scan())
                if (info.uri == gainURI) std::_Exit(0);
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, previousStyle);
}

TEST(LV2PlugIns, TheCatalogueOffersTheUsableOnesUnderCodesThatOnlyTheURIDecides) {
    // Stored patches name plug-ins by these codes: they must never change for a URI.
    const AudioComponentDescription gain = LV2PlugIns::componentDescription(gainURI);
    // The same URI put together at run time lies at another address, so the codes have to come
    // from its characters and not from the pointer.
    EXPECT_EQ(gain, LV2PlugIns::componentDescription(std::string("urn:ferrowave:") + "test:gain"));
    EXPECT_EQ(gain.componentType, fourCC("aufx"));
    EXPECT_EQ(gain.componentSubType, 0x87744C92u);
    EXPECT_EQ(gain.componentManufacturer, 0x60AD2480u);
    EXPECT_NE(gain, LV2PlugIns::componentDescription(monoURI));

    // Discovery is enabled before the catalogue is asked, as the LV2 components are expected in
    // its answer.
    LV2PlugIns::enableDiscovery();
    std::vector<std::string> offered;
    // Zero codes match anything, so this lists effects of every origin; the filter on the bundle's
    // folder leaves the ones from the test bundle. ElementsAre checks their order too.
    for (const auto& component : AudioComponentManager::shared().components({fourCC("aufx"), 0, 0, 0, 0}))
        if (component.details.location.find("fwtest.lv2") != std::string::npos)
            offered.push_back(component.manufacturerName + " / " + component.name);
    EXPECT_THAT(offered, ElementsAre("Ferrowave Prüfstand / Testverstärker", "Ferrowave Testwerk / Monoverstärker"));
    std::vector<std::string> refused;
    for (const auto& info : LV2PlugIns::unusable()) refused.push_back(info.name);
    EXPECT_THAT(refused, ElementsAre("Vierkanal", "Hintergrundarbeiter"));
}

TEST(LV2PlugIns, ControlPortsBecomeTheParametersAndPresetsTheFactoryPresets) {
    auto unit = make(gainURI);
    const auto& parameters = unit->parameterTree()->allParameters();
    ASSERT_EQ(parameters.size(), 2u);  // the latency output is no parameter
    EXPECT_EQ(parameters[0]->identifier(), "gain");
    EXPECT_EQ(parameters[0]->displayName(), "Verstärkung");
    EXPECT_EQ(parameters[0]->address(), gainDB);
    EXPECT_EQ(parameters[0]->minValue(), -60.0f);
    EXPECT_EQ(parameters[0]->maxValue(), 12.0f);
    EXPECT_EQ(parameters[0]->unit(), AudioUnitParameterUnit::decibels);
    EXPECT_EQ(parameters[0]->unitName(), "dB");
    EXPECT_EQ(parameters[1]->unit(), AudioUnitParameterUnit::indexed);
    EXPECT_EQ(parameters[1]->maxValue(), 63.0f);

    parameters[0]->setValue(40);  // beyond the range: clamped
    EXPECT_EQ(parameters[0]->value(), 12.0f);

    std::vector<std::string> names;
    for (const auto& preset : unit->factoryPresets()) names.push_back(preset.name);
    EXPECT_THAT(names, ElementsAre("Halbiert", "Leise"));
    // A preset sets the ports themselves; a host following the values hears of it all the same.
    std::vector<AUValue> told;
    // The subscription has to stay in scope while the preset is set. It is declared after `told`,
    // so it is destroyed first and the callback cannot write to a vector that is gone.
    const Subscription following =
        unit->parameterTree()->observeValues([&](AUParameter& p) { told.push_back(p.value()); });
    unit->setCurrentPreset(unit->factoryPresets()[1]);
    EXPECT_EQ(parameters[0]->value(), -20.0f);
    // Only the gain's value is looked for, since a preset may announce other parameters as well.
    EXPECT_THAT(told, ::testing::Contains(-20.0f));
}

TEST(LV2PlugIns, ItsGainIsHeardWithoutAllocatingAndItsDelayIsReportedAsLatency) {
    EffectHarness harness(make(gainURI));
    // −6.0206 dB is a factor of 0.5, so the tone's 0.5 comes out with a peak of 0.25 in both
    // channels.
    harness.set(gainDB, -6.0206f);
    auto out = harness.run(tone(), tone());
    EXPECT_EQ(harness.lastStatus, AUStatus::noErr);
    EXPECT_EQ(harness.allocationsWhileRendering, 0u);
    EXPECT_NEAR(peak(out[0]), 0.25f, 0.002f);
    EXPECT_NEAR(peak(out[1]), 0.25f, 0.002f);

    // Back at 0 dB the impulse passes at full height and only the delay of 10 frames acts: what
    // went in at index 100 is the largest sample at 110. The unit reports the same 10 frames in
    // seconds, 10 / 48000.
    harness.set(gainDB, 0);
    harness.set(delayFrames, 10);
    Samples impulse(512, 0.0f);
    impulse[100] = 1.0f;
    const Samples delayed = harness.run(impulse);
    EXPECT_EQ(std::max_element(delayed.begin(), delayed.end()) - delayed.begin(), 110);
    EXPECT_DOUBLE_EQ(harness.unit().latency(), 10.0 / 48000);
}

TEST(LV2PlugIns, AMonoPlugInRunsOncePerChannel) {
    EffectHarness harness(make(monoURI));
    harness.set(gainDB, -6.0206f);
    // The channels differ in level so that a mix or a copy would show: halved separately, 0.5
    // gives 0.25 and 0.2 gives 0.10.
    const auto out = harness.run(tone(), test::sine(1000, 0.2f, 24000));
    EXPECT_NEAR(peak(out[0]), 0.25f, 0.002f);
    EXPECT_NEAR(peak(out[1]), 0.10f, 0.002f);
}

TEST(LV2PlugIns, TheFullStateCarriesThePlugInsOwnStateAndOnlyRestoresTheSamePlugIn) {
    auto original = make(gainURI);
    original->setCurrentPreset(original->factoryPresets()[0]);  // "Halbiert": −6 dB and a trim of 0.5 in its state
    const auto state = original->fullState();
    ASSERT_TRUE(state);
    EXPECT_EQ(state->at(LV2Unit::stateURIKey).string(), gainURI);
    ASSERT_TRUE(state->at(LV2Unit::statePlugInStateKey).string());

    // Through the stored form, as a patch file keeps it.
    const auto stored = PlistValue::parse(PlistValue(*state).toBinary());
    ASSERT_TRUE(stored && stored->dictionary());
    auto restored = make(gainURI);
    EXPECT_TRUE(restored->setFullState(*stored->dictionary()));
    EffectHarness harness(restored);
    EXPECT_EQ(restored->parameterTree()->parameterWithAddress(gainDB)->value(), -6.0f);
    // Tone 0.5 × trim 0.5 × 0.501 (−6 dB) is about 0.125. The trim is no parameter, so without the
    // plug-in's own state the peak would be about 0.25.
    EXPECT_NEAR(peak(harness.run(tone())), 0.5f * 0.5f * 0.501f, 0.002f);

    auto other = make(gainURI);
    // Only the URI differs from a state that was just restored, so the refusal can come from
    // nothing else. The gain still at 0 shows that the URI is checked before any value is taken
    // over.
    auto foreign = *state;
    foreign.insert_or_assign(LV2Unit::stateURIKey, PlistValue(std::string("urn:ferrowave:test:other")));
    EXPECT_FALSE(other->setFullState(foreign));
    EXPECT_EQ(other->parameterTree()->parameterWithAddress(gainDB)->value(), 0.0f);
}

// The Turtle reader recurses into every blank node and collection: a state text nested deeper than it
// can go is refused unread, and so is one it cannot read; the caller learns that the state was not
// taken, so it keeps the stored one.
TEST(LV2PlugIns, AStateTextTheReaderCannotTakeIsRefusedAndSaidSo) {
    std::string deep = "<> <urn:x> ";
    for (int i = 0; i < 100'000; ++i) deep += "[ <urn:y> ";
    deep += "1" + std::string(100'000, ']') + " .";
    // Only real nesting counts: the readable text is full of brackets inside strings, IRIs and
    // comments, but nests two levels deep. The text is a std::string with its length given,
    // because a plain literal would end at the NUL: 14 characters precede it and two brackets
    // follow, 17 in all.
    const struct {
        const char* label;
        std::string text;
        bool readable;
    } cases[] = {
        {"100 000 deep", deep, false},
        {"65 deep", "<> <urn:x> " + std::string(65, '(') + std::string(65, ')') + " .", false},
        {"brackets in strings, IRIs, comments and escapes",
         "<urn:[[[> <urn:x> \"[[[\" , \"\"\"[\n[[\"\"\" , '[[' ; # [[[[\n <urn:y> ( ( 1 ) ) .", true},
        {"a NUL byte", std::string("<> <urn:x> 1 .\0[[", 17), false},
    };
    for (const auto& c : cases) EXPECT_EQ(LV2PlugIns::isReadableStateText(c.text), c.readable) << c.label;

    auto original = make(gainURI);
    original->setCurrentPreset(original->factoryPresets()[0]);
    // One text is refused for its depth, the other because it is not Turtle. Each replaces just
    // the plug-in's own state in a fresh copy of a good full state, so the gain of −6 dB is still
    // there to be restored even though setFullState returns false.
    for (const std::string& text : {deep, std::string("kein Turtle")}) {
        auto state = *original->fullState();
        state.insert_or_assign(LV2Unit::statePlugInStateKey, PlistValue(text));
        auto unit = make(gainURI);
        EXPECT_FALSE(unit->setFullState(state));
        // The parameters of the state are still its own values.
        EXPECT_EQ(unit->parameterTree()->parameterWithAddress(gainDB)->value(), -6.0f);
    }
}

TEST(LV2PlugIns, AFormatChangeKeepsThePlugInsState) {
    auto unit = make(gainURI);
    // The preset comes before the format change, so its trim has to survive the change. Were it
    // lost, the peak would be about 0.25 instead of 0.125.
    unit->setCurrentPreset(unit->factoryPresets()[0]);
    unit->inputBusses()[0].setFormat(AudioFormat::standard(44100, 2));
    unit->outputBusses()[0].setFormat(AudioFormat::standard(44100, 2));
    EffectHarness harness(unit);
    EXPECT_NEAR(peak(harness.run(tone())), 0.5f * 0.5f * 0.501f, 0.002f);
}

}  // namespace
}  // namespace fw
