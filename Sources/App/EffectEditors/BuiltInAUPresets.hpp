// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "AudioUnits/AURenderTypes.hpp"

namespace fw {
class AudioUnit;
}

/// Named parameter templates for seven of the platform's effect units (manufacturer 'appl'). A template
/// writes a handful of parameters and leaves the others as they are; the table is fixed in the program.
/// Thread: main queue (the table is built once, safely, on first use).
namespace fw::BuiltInAUPresets {

/// A template: its menu name (localised when the table is built) and parameter address → value.
struct Vorlage {
    std::string name;
    std::map<AUParameterAddress, AUValue> values;

    friend bool operator==(const Vorlage&, const Vorlage&) = default;
};

/// The code's four bytes, most significant first, read as Mac OS Roman text ('dely' → "dely").
std::string fourCharString(std::uint32_t code);

/// The templates of the unit's kind, in menu order; none for other makers' units and unknown subtypes.
std::vector<Vorlage> vorlagen(const AudioUnit& unit);

/// Writes the template's values into the unit's parameters; addresses the unit lacks are passed over, a
/// unit without parameters is left as it is.
void apply(const Vorlage& vorlage, AudioUnit& unit);

}  // namespace fw::BuiltInAUPresets
