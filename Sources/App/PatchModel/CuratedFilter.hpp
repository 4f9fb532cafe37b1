// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <map>
#include <string>

#include "AudioUnits/AURenderTypes.hpp"
#include "FerrowaveCore/Units/AudioUnitDescriptor.hpp"

namespace fw {

class AudioUnit;
class AUParameterTree;

/// One curated one-knob filter: an existing effect unit with a German title, an icon, a hint, a fixed
/// starting preset and one knob (the macro) that moves one or several of the unit's parameters along
/// a curve. A filter slot made from one stores only its id. The table is CuratedFilters.
struct CuratedFilter {
    /// Parameter address → value, in the unit's own units.
    using ParameterValues = std::map<AUParameterAddress, AUValue>;

    /// The knob. Its functions are plain functions without state, callable from any thread.
    struct Macro {
        std::string label;
        /// The parameter values that realise a knob position 0…1.
        ParameterValues (*apply)(double position);
        /// The parameter whose value tells the knob's position.
        AUParameterAddress readAddress;
        /// The knob position of a value of the parameter at readAddress, within 0…1 (0 for NaN).
        double (*readBack)(AUValue value);
        /// The text shown for a knob position ("50 %", "+4.2 dB", "250 ms", "+12 HT").
        std::string (*display)(double position);
    };

    /// Stable, begins "fw."; stored in filter slots.
    std::string id;
    std::string name;
    /// Name of the symbol image used as its icon.
    std::string symbol;
    /// The technical name of the effect, shown beside the title.
    std::string techName;
    std::string hint;
    AudioUnitDescriptor descriptor;
    ParameterValues preset;
    /// Knob position of a new slot, 0…1.
    double defaultMacro;
    Macro macro;

    /// Writes the preset, then the values of the default knob position, into a freshly loaded unit, as
    /// they are (no clamping). A unit without a parameter tree, and addresses its tree does not have,
    /// are passed over silently. Thread: main queue.
    void applyInitialState(AudioUnit& unit) const;

    /// Sets each listed parameter the tree has and passes over the others. Thread: main queue.
    static void write(const ParameterValues& values, AUParameterTree& tree);
};

}  // namespace fw
