// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "App/PatchModel/CuratedFilters.hpp"
#include "AudioUnits/AudioUnit.hpp"
#include "AudioUnits/SimulatedPlugIn.hpp"
#include "Foundation/Localization.hpp"
#include "Foundation/VirtualTime.hpp"
#include "Support/AudioUnits/GainUnit.hpp"

namespace fw {
namespace {

using Values = CuratedFilter::ParameterValues;
namespace Curated = CuratedFilters;

// NaN compares false with both ends of a range, so a plain clamp would let it through. The
// read-back cases use it to pin that a knob shows position 0 instead.
constexpr AUValue kNaN = std::numeric_limits<AUValue>::quiet_NaN();

// Compares two address-to-value maps as whole sets: equal sizes plus each expected address being
// present rule out missing and extra entries alike. The values are compared as floats within a few
// units in the last place, since knob curves are computed from a double position. A failed ASSERT
// leaves only this helper, so the calling test goes on with its next check.
void expectValues(const Values& actual, const Values& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (const auto& [address, value] : expected) {
        // Stops before the lookup below, because at() throws on a missing address and would hide
        // which one it was.
        ASSERT_TRUE(actual.contains(address)) << address;
        EXPECT_FLOAT_EQ(actual.at(address), value) << address;
    }
}

// Pins the list by identity and by order: row i must be the very object at index i of all(), so
// reordering the list, or returning a copy from a named accessor, fails here.
TEST(CuratedFilters, FourteenEntriesInMenuOrderWithTheirUnits) {
    const struct {
        // A reference and not a copy, because the test compares this object's address with the
        // list entry's.
        const CuratedFilter& filter;
        const char* id;
        const char* name;
        const char* subType;
        const char* manufacturer;
        double defaultMacro;
        const char* label;
        // The one parameter from which the knob's position is read back. It matters where a knob
        // writes several: Klangfarbe writes addresses 0 to 9 and reads 6, Brummen weg writes 4000
        // to 4002 and reads 4000.
        AUParameterAddress readAddress;
    } rows[] = {
        {Curated::ausgleich(), "fw.ausgleich", "Ausgleich", "dcmp", "appl", 0.5, "Ausgleich", 0},
        {Curated::schutz(), "fw.schutz", "Schutz", "lmtr", "appl", 0.35, "Dichte", 2},
        {Curated::klangfarbe(), "fw.klangfarbe", "Klangfarbe", "greq", "appl", 0.5, "Intensität", 6},
        {Curated::waerme(), "fw.waerme", "Wärme", "lshf", "appl", 0.4, "Wärme", 1},
        {Curated::hall(), "fw.hall", "Hall", "mrev", "appl", 0.25, "Raum", 0},
        {Curated::verzoegerung(), "fw.verzoegerung", "Verzögerung", "dely", "appl", 0.0, "Verzögerung", 1},
        {Curated::brummen(), "fw.brummen", "Brummen weg", "nbeq", "appl", 0.5, "Stärke", 4000},
        {Curated::stimmeFreistellen(), "fw.stimmeFreistellen", "Voice Isolation", "vois", "appl", 0.8, "Stärke", 0},
        {Curated::tonhoehe(), "fw.tonhoehe", "Tonhöhe", "nutp", "appl", 0.5, "Tonhöhe", 1},
        {Curated::zischlauteWeg(), "fw.zischlauteWeg", "Zischlaute weg", "awde", "Fwtc", 0.4, "Stärke", 0},
        {Curated::tuersteher(), "fw.tuersteher", "Türsteher", "awsg", "Fwtc", 0.5, "Schwelle", 0},
        {Curated::entrauschen(), "fw.entrauschen", "Entrauschen", "nspc", "Fwtc", 0.5, "Stärke", 0},
        {Curated::lautheit(), "fw.lautheit", "Lautheit", "awpc", "Fwtc", 0.5, "Stärke", 0},
        {Curated::equalizer(), "fw.equalizer", "Equalizer", "neqz", "Fwtc", 0.0, "EQ", 0},
    };
    // Has to end the test on a mismatch: the loop indexes all() by row number and would run past
    // the end of a shorter list.
    ASSERT_EQ(Curated::all().size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const auto& row = rows[i];
        SCOPED_TRACE(row.id);
        EXPECT_EQ(&row.filter, &Curated::all()[i]);
        EXPECT_EQ(row.filter.id, row.id);
        EXPECT_EQ(row.filter.name, row.name);
        // The unit is named after the title and made by the program, also where the platform makes it.
        EXPECT_EQ(row.filter.descriptor,
                  (AudioUnitDescriptor{row.name, fourCharCode("aufx"), fourCharCode(row.subType),
                                       fourCharCode(row.manufacturer), "Ferrowave"}));
        EXPECT_EQ(row.filter.defaultMacro, row.defaultMacro);
        EXPECT_EQ(row.filter.macro.label, row.label);
        EXPECT_EQ(row.filter.macro.readAddress, row.readAddress);
    }
    EXPECT_EQ(Curated::klangfarbe().techName, "Stimm-EQ (10-Band)");
    EXPECT_EQ(Curated::verzoegerung().hint, "Verzögert diese Kette — gleicht z. B. Video-Latenz aus (Lippen-Sync).");
    EXPECT_EQ(Curated::tonhoehe().hint, "Verschiebt die Tonhöhe — Mitte = neutral, bis ±2 Oktaven hoch/runter.");
    EXPECT_EQ(Curated::tuersteher().symbol, "door.left.hand.closed");
}

// The lookup neither folds case nor trims spaces, and answers an absent or unknown id with a null
// pointer, so callers must check the result before using it. A hit points into the list itself and
// is no copy.
TEST(CuratedFilters, FilterForFindsOnlyTheExactId) {
    EXPECT_EQ(Curated::filter("fw.hall"), &Curated::hall());
    EXPECT_EQ(Curated::filter("fw.equalizer"), &Curated::all().back());
    EXPECT_EQ(Curated::filter(std::nullopt), nullptr);
    EXPECT_EQ(Curated::filter("fw.Hall"), nullptr);
    EXPECT_EQ(Curated::filter("FW.HALL"), nullptr);
    EXPECT_EQ(Curated::filter("fw.hall "), nullptr);
    EXPECT_EQ(Curated::filter(""), nullptr);
}

// A preset holds what the knob does not move: in each filter its addresses are disjoint from those
// the knob writes, so turning the knob later leaves the preset in place. Ausgleich, for instance,
// presets 1, 2, 4 and 5, while its knob writes 0 and 6.
TEST(CuratedFilters, PresetsAreTheFixedStartingValues) {
    expectValues(Curated::ausgleich().preset, {{1, 5}, {2, 1}, {4, 0.001f}, {5, 0.05f}});
    expectValues(Curated::klangfarbe().preset, {{10000, 0}});
    expectValues(Curated::waerme().preset, {{0, 150}});
    expectValues(Curated::verzoegerung().preset, {{0, 100}, {2, 0}});
    // Three narrow parametric notches, switched on, at 50 Hz and its second and third harmonics.
    expectValues(Curated::brummen().preset, {{1000, 0},  {1001, 0},   {1002, 0},    {2000, 0},
                                             {2001, 0},  {2002, 0},   {3000, 50},   {3001, 100},
                                             {3002, 150}, {5000, 0.15f}, {5001, 0.15f}, {5002, 0.15f}});
    expectValues(Curated::stimmeFreistellen().preset, {{1, 0}});
    expectValues(Curated::lautheit().preset, {{1, 1}});
    // These seven start with no fixed values; with the seven checked above, all fourteen entries
    // are covered, so a new filter needs a line in one of the two groups.
    for (const auto* empty : {&Curated::schutz(), &Curated::hall(), &Curated::tonhoehe(), &Curated::zischlauteWeg(),
                              &Curated::tuersteher(), &Curated::entrauschen(), &Curated::equalizer()})
        EXPECT_TRUE(empty->preset.empty()) << empty->id;
}

// The expected numbers follow simple curves. Ausgleich runs address 0 from -6 at position 0 to -30
// at 1; Schutz gives 12 times the position, so 0.35 becomes 4.2; Tonhöhe gives 4800 times the
// distance from the middle, so 0.75 becomes 1200 cents, shown as +12 semitones.
TEST(CuratedFilters, EachKnobAppliesItsCurveAndShowsItsText) {
    const struct {
        const CuratedFilter& filter;
        double x;
        Values values;
        // The text is rounded while the written value is not. Halves go up: 0.125 is 12.5 percent
        // and shows 13, and 0.005 shows 1. A pitch position of 0.51 writes 48 cents but shows 0
        // semitones, without a sign.
        const char* display;
    } cases[] = {
        {Curated::ausgleich(), 0, {{0, -6}, {6, 0}}, "0 %"},
        {Curated::ausgleich(), 1, {{0, -30}, {6, 8}}, "100 %"},
        {Curated::schutz(), 0.35, {{2, 4.2f}}, "+4.2 dB"},
        {Curated::klangfarbe(), 0.5, {{0, -4}, {1, -2}, {2, 0}, {3, 0.5f}, {4, 1.5f}, {5, 2.5f}, {6, 3}, {7, 2.5f},
                                      {8, 1}, {9, 0}}, "50 %"},
        {Curated::klangfarbe(), 1, {{0, -8}, {1, -4}, {2, 0}, {3, 1}, {4, 3}, {5, 5}, {6, 6}, {7, 5}, {8, 2}, {9, 0}},
         "100 %"},
        {Curated::waerme(), 0.4, {{1, 3.2f}}, "+3.2 dB"},
        {Curated::waerme(), 0, {{1, 0}}, "+0.0 dB"},
        {Curated::hall(), 0.25, {{0, 12.5f}}, "25 %"},
        {Curated::verzoegerung(), 0.25, {{1, 0.25f}}, "250 ms"},
        {Curated::verzoegerung(), 0, {{1, 0}}, "0 ms"},
        {Curated::brummen(), 0.5, {{4000, -15}, {4001, -15}, {4002, -15}}, "50 %"},
        {Curated::stimmeFreistellen(), 0.8, {{0, 80}}, "80 %"},
        {Curated::tonhoehe(), 0.5, {{1, 0}}, "0 HT"},
        {Curated::tonhoehe(), 0.51, {{1, 48}}, "0 HT"},
        {Curated::tonhoehe(), 0.75, {{1, 1200}}, "+12 HT"},
        {Curated::tonhoehe(), 0, {{1, -2400}}, "-24 HT"},
        {Curated::tonhoehe(), 1, {{1, 2400}}, "+24 HT"},
        {Curated::zischlauteWeg(), 0.4, {{0, 0.4f}}, "40 %"},
        {Curated::tuersteher(), 0.125, {{0, 0.125f}}, "13 %"},
        {Curated::entrauschen(), 0.5, {{0, 0.5f}}, "50 %"},
        {Curated::lautheit(), 0.005, {{0, 0.005f}}, "1 %"},
        {Curated::equalizer(), 0.7, {}, ""},
    };
    for (const auto& c : cases) {
        // The checks in expectValues fail at the same source line for every case, so the trace is
        // what tells which filter and position went wrong.
        SCOPED_TRACE(testing::Message() << c.filter.id << " at " << c.x);
        // The size check in the helper also proves that the knob writes nothing beyond its listed
        // addresses; for the equaliser the map must be empty.
        expectValues(c.filter.macro.apply(c.x), c.values);
        EXPECT_EQ(c.filter.macro.display(c.x), c.display);
    }
}

// Reading back inverts the curve of the read address and then limits the result to 0 to 1.
// Ausgleich at -18 gives (-18 + 6) / -24 = 0.5; at -40 it would lie beyond the end of the curve
// and gives 1, and at 0 it lies before the start and gives 0.
TEST(CuratedFilters, ReadBackIsTheInverseOfTheCurveClampedToTheKnob) {
    const struct {
        const CuratedFilter& filter;
        AUValue value;
        double position;
    } cases[] = {
        {Curated::ausgleich(), -18, 0.5},  {Curated::ausgleich(), 0, 0},     {Curated::ausgleich(), -40, 1},
        {Curated::schutz(), 6, 0.5},       {Curated::klangfarbe(), 3, 0.5},  {Curated::waerme(), 4, 0.5},
        {Curated::brummen(), 3, 0},        {Curated::brummen(), -15, 0.5},   {Curated::brummen(), -45, 1},
        {Curated::tonhoehe(), 1200, 0.75}, {Curated::tonhoehe(), -3000, 0},  {Curated::verzoegerung(), 2, 1},
        {Curated::verzoegerung(), kNaN, 0}, {Curated::hall(), kNaN, 0},      {Curated::equalizer(), 5, 0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(c.filter.macro.readBack(c.value), c.position) << c.filter.id << " reading " << c.value;

    // Every knob reads back where it was set.
    for (const CuratedFilter& filter : Curated::all()) {
        // Its knob writes no values, so there is nothing at the read address and the assertion
        // below would end the test.
        if (filter.id == "fw.equalizer") continue;
        for (double x : {0.0, 0.25, 0.6, 1.0}) {
            const Values values = filter.macro.apply(x);
            ASSERT_TRUE(values.contains(filter.macro.readAddress)) << filter.id;
            // The position passes through a single-precision parameter value on its way, so 0.6
            // cannot be expected back exactly.
            EXPECT_NEAR(filter.macro.readBack(values.at(filter.macro.readAddress)), x, 1e-6) << filter.id << " at " << x;
        }
    }
}

class CuratedFiltersLocalized : public ::testing::Test {
protected:
    // The table is shared by the whole process. Clearing it here, and not at the end of the test
    // body, restores the untranslated texts for later tests even when an assertion ends the test
    // early.
    void TearDown() override { Localization::setTable({}); }
};

TEST_F(CuratedFiltersLocalized, SemitoneTextsAreLookedUpAtEachCall) {
    // Three separate keys are involved: a positive shift uses the one with the plus sign, a
    // negative one takes its minus from the number itself, and zero has a text of its own.
    Localization::setTable({{"+%lld HT", "+%lld st"}, {"%lld HT", "%lld st"}, {"0 HT", "0 st"}});
    EXPECT_EQ(Curated::tonhoehe().macro.display(0.75), "+12 st");
    EXPECT_EQ(Curated::tonhoehe().macro.display(0.25), "-12 st");
    EXPECT_EQ(Curated::tonhoehe().macro.display(0.5), "0 st");
    // The same filter object must now show the untranslated text; one that had kept its format
    // from the first call would still say "st".
    Localization::setTable({});
    EXPECT_EQ(Curated::tonhoehe().macro.display(0.25), "-12 HT");
}

// --- Starting state on a unit ------------------------------------------------------------------------------

constexpr std::uint32_t kTestMaker = fourCC("Tcur");

// A loaded simulated plug-in with parameters at `addresses`, each starting at `initial`.
std::shared_ptr<AudioUnit> unitWithParameters(const char (&subType)[5], std::vector<AUParameterAddress> addresses,
                                              AUValue initial, std::vector<Subscription>& installed) {
    SimulatedPlugIn plugIn;
    // All plug-ins of a test stay installed side by side under one maker code, so each call needs
    // its own subtype. The array parameter accepts only literals of exactly four characters.
    plugIn.description = {AudioComponentCode::effect, fourCC(subType), kTestMaker, 0, 0};
    plugIn.name = "Test: Parameters";
    for (AUParameterAddress address : addresses)
        plugIn.parameters.push_back({{.identifier = std::to_string(address), .name = std::to_string(address),
                                      .address = address, .minValue = -100, .maxValue = 100},
                                     initial});
    // The registration handle goes to the caller's vector, so it outlives this function and lasts
    // as long as the test needs the plug-in.
    installed.push_back(SimulatedPlugIn::install(plugIn));
    std::shared_ptr<AudioUnit> loaded;
    AudioUnit::instantiate(plugIn.description, AudioComponentInstantiationOptions::none,
                           [&loaded](std::shared_ptr<AudioUnit> unit, std::exception_ptr) { loaded = std::move(unit); });
    // Runs the queued work so that the callback has filled in the result before it is returned.
    // The callback holds a reference to a local variable and must not run after this function
    // ends. Callers assert that the result is not null.
    VirtualTime::runPending();
    return loaded;
}

// Reads the whole parameter tree, including addresses a filter never writes, so a stray write
// shows up too. The unit must have a tree, as it is used unchecked.
Values valuesOf(const AudioUnit& unit) {
    Values values;
    for (const auto& parameter : unit.parameterTree()->allParameters()) values[parameter->address()] = parameter->value();
    return values;
}

TEST(CuratedFilterInitialState, PresetThenDefaultKnobGoIntoTheUnitAndMissingAddressesArePassedOver) {
    // Declared before the units, so it is destroyed after them and the registrations outlast the
    // plug-ins made from them.
    std::vector<Subscription> installed;
    // A compressor without a release time (address 5) and with an address the filter does not touch (3).
    const auto compressor = unitWithParameters("cmp1", {0, 1, 2, 3, 4, 6}, 7, installed);
    ASSERT_TRUE(compressor);
    // The knob goes in at its default of 0.5, which gives -18 at address 0 and 4 at address 6.
    // Address 3 keeps its starting 7, and the preset's value for the absent address 5 creates
    // nothing.
    Curated::ausgleich().applyInitialState(*compressor);
    expectValues(valuesOf(*compressor), {{0, -18}, {1, 5}, {2, 1}, {3, 7}, {4, 0.001f}, {6, 4}});

    // Only two of the three notch bands exist.
    const auto equaliser = unitWithParameters("nbq1", {1000, 1001, 2000, 2001, 3000, 3001, 4000, 4001, 5000, 5001}, 9,
                                              installed);
    ASSERT_TRUE(equaliser);
    // The third band's addresses, such as 1002 and 4002, are skipped one by one, and the bands
    // that exist still get both preset and knob values. The starting 9 occurs in no expected
    // value, so a missed write cannot pass unnoticed.
    Curated::brummen().applyInitialState(*equaliser);
    expectValues(valuesOf(*equaliser), {{1000, 0}, {1001, 0}, {2000, 0}, {2001, 0}, {3000, 50}, {3001, 100},
                                        {4000, -15}, {4001, -15}, {5000, 0.15f}, {5001, 0.15f}});

    // Values go in as they are, beyond the parameter's range too.
    const auto delay = unitWithParameters("dly1", {0, 1, 2}, 0.5f, installed);
    ASSERT_TRUE(delay);
    // The default knob position is 0, so address 1 must drop from 0.5 to 0: a zero is written like
    // any other value and not taken for "unset".
    Curated::verzoegerung().applyInitialState(*delay);
    expectValues(valuesOf(*delay), {{0, 100}, {1, 0}, {2, 0}});

    // The equaliser's knob moves nothing.
    const auto parametric = unitWithParameters("peq1", {0, 1}, 0.3f, installed);
    ASSERT_TRUE(parametric);
    Curated::equalizer().applyInitialState(*parametric);
    expectValues(valuesOf(*parametric), {{0, 0.3f}, {1, 0.3f}});
}

TEST(CuratedFilterInitialState, AUnitWithoutParametersIsLeftAlone) {
    test::GainUnit unit(1.0f);
    ASSERT_EQ(unit.parameterTree(), nullptr);
    // Runs all filters, those with presets and those without, against a unit whose parameter tree
    // is null; applying the starting state must get past that without dereferencing it.
    for (const CuratedFilter& filter : Curated::all()) filter.applyInitialState(unit);
    EXPECT_EQ(unit.parameterTree(), nullptr);
}

}  // namespace
}  // namespace fw
