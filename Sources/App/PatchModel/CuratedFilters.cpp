// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/PatchModel/CuratedFilters.hpp"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "AudioUnits/AudioComponent.hpp"
#include "FerrowaveCore/Units/BuiltIn/AirwindowsAU.hpp"
#include "FerrowaveCore/Units/BuiltIn/EqualizerAU.hpp"
#include "FerrowaveCore/Units/BuiltIn/DenoiseUnit.hpp"
#include "Foundation/Localization.hpp"

namespace fw::CuratedFilters {
namespace {

using Values = CuratedFilter::ParameterValues;

// The kernel units in the order AirwindowsAU::kinds() lists them.
enum KernelKind : std::size_t { deEsser = 0, softGate = 1, loudness = 2 };

// The voice EQ's curve at full intensity is twice this profile, band by band.
constexpr std::array<float, 10> kVoiceProfile{-4.0f, -2.0f, 0.0f, 0.5f, 1.5f, 2.5f, 3.0f, 2.5f, 1.0f, 0.0f};
// The one band whose gain tells the knob's position. Its profile value is 3, doubled to 6 at full
// intensity, which is why the read-back in makeTable() divides by 6; changing the profile here
// means changing that divisor too. A band whose profile is 0 could not serve, as its gain stays 0
// at every position.
constexpr AUParameterAddress kVoiceReadBand = 6;

// The hum notches: three narrow bands of the N-band EQ at the mains frequency and its harmonics.
constexpr AUParameterAddress kBandBypass = 1000;
// These constants are bases: a band's parameter sits at base plus band index, counted from 0, so
// the second band's frequency is at 3001.
constexpr AUParameterAddress kBandFilterType = 2000;
constexpr AUParameterAddress kBandFrequency = 3000;
constexpr AUParameterAddress kBandGain = 4000;
constexpr AUParameterAddress kBandWidth = 5000;
// The preset loop follows this array's size, but the knob in the hum entry writes its three gains
// one by one. Adding a frequency needs another gain there, or the new band is set up without the
// knob ever moving it.
constexpr std::array<float, 3> kHumFrequencies{50, 100, 150};

// Within 0…1; NaN counts as 0.
double clamp01(double z) { return std::isnan(z) ? 0 : std::clamp(z, 0.0, 1.0); }

// Nearest integer, halves away from zero; a value beyond any knob's reach is held, NaN gives 0.
long long rounded(double z) { return std::isnan(z) ? 0 : std::llround(std::clamp(z, -1e15, 1e15)); }

// Halves round away from zero, so 0.125 becomes 12.5 and shows as "13 %".
std::string percent(double x) { return fmt::format("{} %", rounded(100 * x)); }
// Takes the position as seconds: 0.25 shows as "250 ms".
std::string milliseconds(double x) { return fmt::format("{} ms", rounded(1000 * x)); }
// The plus sign is fixed text, which fits because the knobs using this run from 0 up to a positive
// range: 0.35 of 12 shows as "+4.2 dB", position 0 as "+0.0 dB".
std::string decibels(double x, double range) { return fmt::sprintf("+%.1f dB", x * range); }
// Display function for a knob that has no position worth showing.
std::string nothing(double) { return {}; }

// Turns the position into cents the same way the pitch knob's apply does, then into whole
// semitones: 0.75 gives 1200 cents and "+12 HT", 0.25 gives "-12 HT". The two formulas must stay
// alike, or the text no longer matches the pitch set.
std::string semitones(double x) {
    const long long n = rounded((4800 * x - 2400) / 100);
    // Tested after rounding, so a small detune such as 24 cents also shows the unsigned zero.
    if (n == 0) return localized("0 HT");
    // Only the positive text needs a sign of its own; a negative number brings its minus along.
    return n > 0 ? localizedFormat("+%lld HT", n) : localizedFormat("%lld HT", n);
}

// Fixes the component type to effect, so callers vary only the subtype and the manufacturer.
AudioUnitDescriptor unit(const char* name, std::uint32_t subType, std::uint32_t manufacturer) {
    // Named after the curated title, with the program as maker, also for the platform's units.
    return {name, AudioComponentCode::effect, subType, manufacturer, "Ferrowave"};
}

// The array reference accepts exactly four characters plus the terminating null, so a subtype
// literal of another length does not compile.
AudioUnitDescriptor platformUnit(const char* name, const char (&subType)[5]) {
    return unit(name, fourCC(subType), AudioComponentCode::appleManufacturer);
}

// The enum value is used as an index into kinds(). If the two orders drift apart, an entry gets
// another filter's unit with no compile error.
AudioUnitDescriptor kernelUnit(const char* name, KernelKind kind) {
    return unit(name, fourCharCode(AirwindowsAU::kinds().at(kind).subType),
                fourCharCode(AirwindowsAU::manufacturerCode));
}

// Translates the name, the technical name and the hint. The id and the symbol pass through
// untouched: slots store the id and filter() compares it exactly, so it must not depend on the
// language.
CuratedFilter entry(const char* id, const char* name, const char* symbol, const char* techName, const char* hint,
                    AudioUnitDescriptor descriptor, Values preset, double defaultMacro, CuratedFilter::Macro macro) {
    // Filled by position, so the order here must follow the field order of CuratedFilter.
    return {id,
            localized(name),
            symbol,
            localized(techName),
            localized(hint),
            std::move(descriptor),
            std::move(preset),
            defaultMacro,
            std::move(macro)};
}

// Translates the label and takes plain function pointers, so the lambdas passed in must not
// capture anything.
CuratedFilter::Macro knob(const char* label, Values (*apply)(double), AUParameterAddress readAddress,
                          double (*readBack)(AUValue), std::string (*display)(double)) {
    return {localized(label), apply, readAddress, readBack, display};
}

// Builds the entries in menu order, and the named accessors below rely on that order by index. In
// each entry with a working knob, readBack inverts what apply writes at readAddress, so a change
// to one formula needs the matching change in the other.
std::vector<CuratedFilter> makeTable() {
    std::vector<CuratedFilter> table;
    // The knob moves two parameters together, but only address 0 is read back. Position 0.5 writes
    // -18 and 4, and (-6 + 18) / 24 gives 0.5 again. The preset keeps clear of both addresses.
    table.push_back(entry(
        "fw.ausgleich", "Ausgleich", "rectangle.compress.vertical", "Kompressor",
        "Gleicht leise und laute Stellen an — mehr Regler = dichtere, gleichmäßigere Stimme.",
        platformUnit("Ausgleich", "dcmp"), {{1, 5.0f}, {2, 1.0f}, {4, 0.001f}, {5, 0.05f}}, 0.5,
        knob(
            "Ausgleich",
            [](double x) -> Values { return {{0, float(-6 - 24 * x)}, {6, float(8 * x)}}; }, 0,
            [](AUValue v) { return clamp01((-6 - double(v)) / 24); }, percent)));
    // Without a preset, only address 2 is written: the default 0.35 writes 4.2, shown as "+4.2
    // dB".
    table.push_back(entry(
        "fw.schutz", "Schutz", "shield.lefthalf.filled", "Limiter",
        "Limiter als Sicherheitsnetz — fängt Pegelspitzen ab, bevor es übersteuert.", platformUnit("Schutz", "lmtr"),
        {}, 0.35,
        knob(
            "Dichte", [](double x) -> Values { return {{2, float(12 * x)}}; }, 2,
            [](AUValue v) { return clamp01(double(v) / 12); }, [](double x) { return decibels(x, 12); })));
    // The preset's address lies outside the ten bands the knob writes. At the default 0.5 the
    // doubling cancels out and the bands take the profile's own values.
    table.push_back(entry(
        "fw.klangfarbe", "Klangfarbe", "slider.vertical.3", "Stimm-EQ (10-Band)",
        "Stimm-EQ — räumt den Keller auf und hebt die Präsenz. Regler = Intensität.",
        platformUnit("Klangfarbe", "greq"), {{10000, 0}}, 0.5,
        knob(
            "Intensität",
            [](double x) {
                // Band index and parameter address are the same here, 0 to 9. Bands with a profile
                // of 0 are written as well, so every call sets the whole curve.
                Values bands;
                // In single precision, as the bands have always been computed.
                for (AUParameterAddress b = 0; b < kVoiceProfile.size(); ++b)
                    bands[b] = (kVoiceProfile[b] * static_cast<float>(x)) * 2.0f;
                return bands;
            },
            kVoiceReadBand, [](AUValue v) { return clamp01(double(v) / 6); }, percent)));
    // Position 0.4 writes 3.2, shown as "+3.2 dB"; multiplying by 0.125 on the way back is the
    // division by 8.
    table.push_back(entry(
        "fw.waerme", "Wärme", "flame", "Bass-Anhebung (Shelf)",
        "Hebt das Fundament der Stimme an — mehr Regler = voller, wärmer.", platformUnit("Wärme", "lshf"),
        {{0, 150}}, 0.4,
        knob(
            "Wärme", [](double x) -> Values { return {{1, float(8 * x)}}; }, 1,
            [](AUValue v) { return clamp01(double(v) * 0.125); }, [](double x) { return decibels(x, 8); })));
    // The full knob reaches only 50, so the default 0.25 writes 12.5. A larger value set on the
    // unit by other means reads back as position 1.
    table.push_back(entry(
        "fw.hall", "Hall", "wave.3.right", "Reverb", "Ein Hauch Raum — dezent lassen, sonst klingt es nach Badezimmer.",
        platformUnit("Hall", "mrev"), {}, 0.25,
        knob(
            "Raum", [](double x) -> Values { return {{0, float(50 * x)}}; }, 0,
            [](AUValue v) { return clamp01(double(v) / 50); }, percent)));
    // The position is written unscaled and displayed as seconds times 1000, so the knob spans 0 to
    // 1000 ms. The default of 0 writes no delay.
    table.push_back(entry(
        "fw.verzoegerung", "Verzögerung", "clock.arrow.circlepath", "Delay",
        "Verzögert diese Kette — gleicht z. B. Video-Latenz aus (Lippen-Sync).", platformUnit("Verzögerung", "dely"),
        {{0, 100}, {2, 0}}, 0.0,
        knob(
            "Verzögerung", [](double x) -> Values { return {{1, float(x)}}; }, 1,
            [](AUValue v) { return clamp01(v); }, milliseconds)));
    // Sets up everything about the notches except their gain, which is left to the knob so that
    // preset and knob share no address.
    Values humNotches;
    for (AUParameterAddress b = 0; b < kHumFrequencies.size(); ++b) {
        humNotches[kBandBypass + b] = 0;
        humNotches[kBandFilterType + b] = 0;  // parametric
        humNotches[kBandFrequency + b] = kHumFrequencies[b];
        humNotches[kBandWidth + b] = 0.15f;  // octaves
    }
    // The default 0.5 writes -15 to all three gains, and -15 / -30 reads back as 0.5.
    table.push_back(entry(
        "fw.brummen", "Brummen weg", "bolt.slash", "Netzbrumm-Notch-Filter",
        "Filtert Netzbrummen (50 Hz + Obertöne) raus — Regler = wie stark.", platformUnit("Brummen weg", "nbeq"),
        std::move(humNotches), 0.5,
        knob(
            "Stärke",
            [](double x) -> Values {
                // One depth for all three bands, which is why reading the first band's gain is
                // enough to find the position.
                const float gain = float(-30 * x);
                return {{kBandGain, gain}, {kBandGain + 1, gain}, {kBandGain + 2, gain}};
            },
            kBandGain, [](AUValue v) { return clamp01(double(v) / -30); }, percent)));
    // The knob is scaled to 0 to 100, so the default 0.8 writes 80.
    table.push_back(entry(
        "fw.stimmeFreistellen", "Voice Isolation", "person.wave.2", "KI-Stimmtrennung",
        "Trennt deine Stimme von der Umgebung, direkt auf deinem Rechner — Regler = wie stark.",
        platformUnit("Voice Isolation", "vois"), {{1, 0}}, 0.8,
        knob(
            "Stärke", [](double x) -> Values { return {{0, float(100 * x)}}; }, 0,
            [](AUValue v) { return clamp01(double(v) / 100); }, percent)));
    // The middle position writes 0 cents, so a new slot leaves the pitch alone; 1200 cents reads
    // back as (1200 + 2400) / 4800 = 0.75.
    table.push_back(entry(
        "fw.tonhoehe", "Tonhöhe", "arrow.up.arrow.down", "Pitch-Shifter",
        "Verschiebt die Tonhöhe — Mitte = neutral, bis ±2 Oktaven hoch/runter.", platformUnit("Tonhöhe", "nutp"), {},
        0.5,
        knob(
            "Tonhöhe", [](double x) -> Values { return {{1, float(4800 * x - 2400)}}; }, 1,
            [](AUValue v) { return clamp01((double(v) + 2400) / 4800); }, semitones)));

    // The program's own units: the knob is their first parameter, as it is.
    const auto direct = [](double x) -> Values { return {{0, float(x)}}; };
    // No scaling to undo, only the clamp to 0 to 1.
    const auto directBack = [](AUValue v) { return clamp01(v); };
    table.push_back(entry("fw.zischlauteWeg", "Zischlaute weg", "waveform.badge.minus", "De-Esser",
                          "De-Esser gegen scharfe S- und Zisch-Laute — Regler = wie stark.",
                          kernelUnit("Zischlaute weg", deEsser), {}, 0.4,
                          knob("Stärke", direct, 0, directBack, percent)));
    table.push_back(entry("fw.tuersteher", "Türsteher", "door.left.hand.closed", "Noise Gate",
                          "Noise-Gate — macht die Pausen zwischen den Sätzen still. Regler = Schwelle.",
                          kernelUnit("Türsteher", softGate), {}, 0.5,
                          knob("Schwelle", direct, 0, directBack, percent)));
    table.push_back(entry(
        "fw.entrauschen", "Entrauschen", "sparkles", "Breitband-Denoiser",
        "Breitband-Rauschfilter — holt Grundrauschen aus beliebigem Signal (auch Musik/Platten). Regler = wie stark.",
        unit("Entrauschen", fourCharCode(SpectralDenoiseAU::subTypeCode),
             fourCharCode(SpectralDenoiseAU::manufacturerCode)), {}, 0.5, knob("Stärke", direct, 0, directBack, percent)));
    // The preset sets address 1 and the knob address 0, so neither overwrites the other.
    table.push_back(entry("fw.lautheit", "Lautheit", "speaker.wave.3", "Loudness-Maximizer",
                          "Macht die Stimme laut und dicht (Broadcast-Sound) — Regler = wie kräftig.",
                          kernelUnit("Lautheit", loudness), {{1, 1.0f}}, 0.5,
                          knob("Stärke", direct, 0, directBack, percent)));
    // The equaliser is edited on its own curve: its knob moves nothing.
    CuratedFilter equalizer = entry(
        "fw.equalizer", "Equalizer", "waveform.path", "Parametrischer EQ",
        "Voller EQ mit Kurve und Live-Spektrum — Bänder frei ziehen.",
        unit("Equalizer", fourCharCode(EqualizerAU::subTypeCode), fourCharCode(EqualizerAU::manufacturerCode)), {}, 0.0,
        {"EQ", [](double) { return Values{}; }, 0, [](AUValue) { return 0.0; }, nothing});
    // Its apply returns no values and its preset is empty, so applyInitialState() leaves this unit
    // as loaded. It goes last to match index 13.
    table.push_back(std::move(equalizer));
    return table;
}

}  // namespace

// The table is const and never grows after it is built, so references and pointers into it stay
// valid for the life of the process.
const std::vector<CuratedFilter>& all() {
    static const std::vector<CuratedFilter> table = makeTable();
    return table;
}

// The accessors index the table without a bounds check, so an entry inserted or moved in
// makeTable() requires renumbering them.
const CuratedFilter& ausgleich() { return all()[0]; }
const CuratedFilter& schutz() { return all()[1]; }
const CuratedFilter& klangfarbe() { return all()[2]; }
const CuratedFilter& waerme() { return all()[3]; }
const CuratedFilter& hall() { return all()[4]; }
const CuratedFilter& verzoegerung() { return all()[5]; }
const CuratedFilter& brummen() { return all()[6]; }
const CuratedFilter& stimmeFreistellen() { return all()[7]; }
const CuratedFilter& tonhoehe() { return all()[8]; }
const CuratedFilter& zischlauteWeg() { return all()[9]; }
const CuratedFilter& tuersteher() { return all()[10]; }
const CuratedFilter& entrauschen() { return all()[11]; }
const CuratedFilter& lautheit() { return all()[12]; }
const CuratedFilter& equalizer() { return all()[13]; }

// Returns a pointer into the static table, which the caller must not delete.
const CuratedFilter* filter(const std::optional<std::string>& id) {
    if (!id) return nullptr;
    const auto& table = all();
    const auto found = std::find_if(table.begin(), table.end(), [&](const CuratedFilter& f) { return f.id == *id; });
    return found == table.end() ? nullptr : &*found;
}

}  // namespace fw::CuratedFilters
