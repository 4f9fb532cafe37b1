// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include "App/EffectEditors/BuiltInAUPresets.hpp"
#include "AudioUnits/AUParameterTree.hpp"
#include "Foundation/FourCC.hpp"
#include "Support/AudioUnits/EditableUnit.hpp"

namespace fw {
namespace {

using test::EditableUnit;
using test::parameterInfo;

// Checks which built-in templates an effect unit is offered and what applying one writes to its
// parameters. Templates are chosen by the unit's subtype, and only for the platform's manufacturer
// code. The first test compares whole lists of names, so both content and order count. The second
// picks templates by index and therefore depends on that order, then reads the unit's parameter
// tree to see what was written and what was left alone.
std::vector<std::string> names(const std::vector<BuiltInAUPresets::Vorlage>& vorlagen) {
    std::vector<std::string> result;
    for (const auto& vorlage : vorlagen) result.push_back(vorlage.name);
    return result;
}

TEST(BuiltInAUPresets, ListsTheTemplatesOfThePlatformsUnitsInMenuOrder) {
    // The last row is a platform unit for which no templates exist: it yields an empty list, not
    // an error.
    const std::vector<std::pair<std::uint32_t, std::vector<std::string>>> cases{
        {fourCC("pmeq"), {"Präsenz anheben", "Mulm absenken", "Schärfe zähmen", "Neutral"}},
        {fourCC("hpas"), {"Rumpeln weg (80 Hz)", "Straffe Stimme (120 Hz)", "Telefon-Effekt"}},
        {fourCC("dcmp"), {"Sanft ausgleichen", "Broadcast (kräftig)", "Neutral"}},
        {fourCC("lmtr"), {"Sicherheitsnetz", "Lauter Deckel"}},
        {fourCC("greq"), {"Stimme klar", "Bass & Glanz", "Neutral"}},
        {fourCC("mrev"), {"Hauch Raum", "Deutlicher Raum"}},
        {fourCC("dely"), {"Kurzes Echo", "Slapback"}},
        {fourCC("lpas"), {}},
    };
    for (const auto& [subtype, expected] : cases) {
        EditableUnit unit({fourCC("aufx"), subtype, fourCC("appl")});
        EXPECT_EQ(names(BuiltInAUPresets::vorlagen(unit)), expected) << fourCCString(subtype);
    }
    // Another maker's unit gets none, whatever its subtype.
    EXPECT_TRUE(BuiltInAUPresets::vorlagen(EditableUnit({fourCC("aufx"), fourCC("pmeq"), fourCC("Test")})).empty());
    EXPECT_EQ(BuiltInAUPresets::fourCharString(fourCC("dely")), "dely");
    // Each byte becomes one character, even above ASCII: the code is 0x8A616263, and 0x8A is ä in
    // Mac OS Roman. Reading the bytes as UTF-8 would fail here.
    EXPECT_EQ(BuiltInAUPresets::fourCharString(0x8A000000 | fourCC("\0abc")), "äabc");
}

TEST(BuiltInAUPresets, WritesTheTemplatesValuesAndLeavesTheOthers) {
    // Address 10000 sits far from the band addresses 0 to 9, so the template has to address
    // parameters by their address, not by their position in the list.
    std::vector<AUParameterInfo> parameters{parameterInfo(10000, "Bands", 0, 1)};
    for (AUParameterAddress band = 0; band < 10; ++band) parameters.push_back(parameterInfo(band, "Band", -20, 20));
    EditableUnit graphic({fourCC("aufx"), fourCC("greq"), fourCC("appl")}, parameters);
    // Every parameter starts at 1, so a 0 afterwards must have been written by the template and
    // cannot be a leftover initial value.
    for (const auto& parameter : graphic.parameterTree()->allParameters()) parameter->setValue(1);
    const auto templates = BuiltInAUPresets::vorlagen(graphic);
    // Index 2 is "Neutral" in the graphic equalizer's list, which sets all eleven parameters to 0.
    BuiltInAUPresets::apply(templates.at(2), graphic);
    for (const auto& parameter : graphic.parameterTree()->allParameters())
        EXPECT_EQ(parameter->value(), 0) << parameter->address();

    // The dynamics processor's address 3 is no template's; an address the unit lacks is passed over.
    EditableUnit dynamics({fourCC("aufx"), fourCC("dcmp"), fourCC("appl")},
                          {parameterInfo(0, "Threshold", -40, 20), parameterInfo(3, "Amount", -40, 40),
                           parameterInfo(4, "Attack", 0.0001f, 0.2f)});
    // The 7 is a marker: it survives only if applying the template writes nothing to this address.
    dynamics.parameterTree()->parameterWithAddress(3)->setValue(7);
    BuiltInAUPresets::apply(BuiltInAUPresets::vorlagen(dynamics).at(0), dynamics);
    EXPECT_EQ(dynamics.parameterTree()->parameterWithAddress(0)->value(), -25);
    EXPECT_EQ(dynamics.parameterTree()->parameterWithAddress(3)->value(), 7);
    EXPECT_EQ(dynamics.parameterTree()->parameterWithAddress(4)->value(), 0.003f);

    // A unit without parameters is left alone.
    EditableUnit bare({fourCC("aufx"), fourCC("pmeq"), fourCC("appl")});
    // Built without a parameter list, this unit has a null tree, so applying "Neutral", index 3
    // here, must cope with that and must not create one.
    BuiltInAUPresets::apply(BuiltInAUPresets::vorlagen(bare).at(3), bare);
    EXPECT_EQ(bare.parameterTree(), nullptr);
}

}  // namespace
}  // namespace fw
