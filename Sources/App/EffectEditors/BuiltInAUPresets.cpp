// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/EffectEditors/BuiltInAUPresets.hpp"

#include <iconv.h>

#include <array>

#include "AudioUnits/AUParameterTree.hpp"
#include "AudioUnits/AudioUnit.hpp"
#include "Foundation/FourCC.hpp"
#include "Foundation/Localization.hpp"

namespace fw::BuiltInAUPresets {
namespace {

using Values = std::map<AUParameterAddress, AUValue>;
using Table = std::map<std::string, std::vector<Vorlage>, std::less<>>;

// Keeps a fixed table of named parameter settings, keyed by a unit's four-character subtype, and
// writes a chosen entry into a unit. The table is built on the first lookup that gets past the
// manufacturer check; lookups after that read it and return a copy of the matching list. A chosen
// entry is then written address by address into the unit's parameter tree. Names are localised
// while the table is built, so they keep the language in force at that moment.
Vorlage vorlage(std::string_view germanName, Values values) { return {localized(germanName), std::move(values)}; }

// The graphic equaliser: ten bands (address 10000 = 0) and their gains from the lowest band up.
Values tenBands(const std::array<AUValue, 10>& gains) {
    Values values{{10000, 0.0f}};
    // Band addresses are the array indices 0 to 9, so they never meet 10000. An empty list, as the
    // neutral template passes, still gives ten zeros and so clears earlier gains.
    for (AUParameterAddress band = 0; band < gains.size(); ++band) values[band] = gains[band];
    return values;
}

Table buildTable() {
    Table table;
    // Each key must equal the text fourCharString gives for the subtype, or the lookup misses it.
    table["pmeq"] = {vorlage("Präsenz anheben", {{0, 3500.0f}, {1, 1.0f}, {2, 4.0f}}),
                     vorlage("Mulm absenken", {{0, 250.0f}, {1, 1.2f}, {2, -5.0f}}),
                     vorlage("Schärfe zähmen", {{0, 6500.0f}, {1, 2.0f}, {2, -6.0f}}),
                     vorlage("Neutral", {{0, 1000.0f}, {1, 1.0f}, {2, 0.0f}})};
    table["hpas"] = {vorlage("Rumpeln weg (80 Hz)", {{0, 80.0f}, {1, 0.0f}}),
                     vorlage("Straffe Stimme (120 Hz)", {{0, 120.0f}, {1, 0.0f}}),
                     vorlage("Telefon-Effekt", {{0, 800.0f}, {1, 6.0f}})};
    // Address 3 is in none of these three, so that parameter keeps its present value.
    table["dcmp"] = {
        vorlage("Sanft ausgleichen", {{0, -25.0f}, {1, 8.0f}, {2, 1.0f}, {4, 0.003f}, {5, 0.1f}, {6, 4.0f}}),
        vorlage("Broadcast (kräftig)", {{0, -35.0f}, {1, 5.0f}, {2, 1.0f}, {4, 0.001f}, {5, 0.05f}, {6, 10.0f}}),
        vorlage("Neutral", {{0, -20.0f}, {1, 5.0f}, {2, 1.0f}, {4, 0.001f}, {5, 0.05f}, {6, 0.0f}})};
    table["lmtr"] = {vorlage("Sicherheitsnetz", {{2, 0.0f}}), vorlage("Lauter Deckel", {{2, 6.0f}})};
    table["greq"] = {vorlage("Stimme klar", tenBands({-4, -2, 0, 0.5f, 1.5f, 2.5f, 3, 2.5f, 1, 0})),
                     vorlage("Bass & Glanz", tenBands({3, 2, 0, -1, -2, -1, 0, 2, 3, 2})),
                     vorlage("Neutral", tenBands({}))};
    table["mrev"] = {vorlage("Hauch Raum", {{0, 10.0f}}), vorlage("Deutlicher Raum", {{0, 25.0f}})};
    table["dely"] = {vorlage("Kurzes Echo", {{0, 18.0f}, {1, 0.18f}, {2, 15.0f}}),
                     vorlage("Slapback", {{0, 25.0f}, {1, 0.09f}, {2, 5.0f}})};
    return table;
}

}  // namespace

std::string fourCharString(std::uint32_t code) {
    // Shifting instead of copying memory gives the same order on any byte order: 0x64656C79
    // becomes 'd', 'e', 'l', 'y'.
    char bytes[4] = {static_cast<char>(code >> 24), static_cast<char>(code >> 16), static_cast<char>(code >> 8),
                     static_cast<char>(code)};
    iconv_t converter = iconv_open("UTF-8", "MACINTOSH");
    if (converter == reinterpret_cast<iconv_t>(-1)) return {};
    // Four Mac Roman characters need at most three UTF-8 bytes each, 12 in all, so 16 suffice.
    char text[16] = {};
    char* in = bytes;
    char* out = text;
    std::size_t inLeft = sizeof bytes;
    std::size_t outLeft = sizeof text;
    const bool converted = iconv(converter, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1);
    iconv_close(converter);
    // The length is what iconv used up: "dely" leaves 12 of 16 bytes, so 4 are kept.
    return converted ? std::string(text, sizeof text - outLeft) : std::string();
}

std::vector<Vorlage> vorlagen(const AudioUnit& unit) {
    const auto& codes = unit.componentDescription();
    if (codes.componentManufacturer != fourCC("appl")) return {};
    static const Table table = buildTable();
    const auto it = table.find(fourCharString(codes.componentSubType));
    return it == table.end() ? std::vector<Vorlage>{} : it->second;
}

void apply(const Vorlage& vorlage, AudioUnit& unit) {
    const auto tree = unit.parameterTree();
    if (!tree) return;
    // The map is sorted, so values are written in ascending address order.
    for (const auto& [address, value] : vorlage.values)
        if (AUParameter* parameter = tree->parameterWithAddress(address)) parameter->setValue(value);
}

}  // namespace fw::BuiltInAUPresets
