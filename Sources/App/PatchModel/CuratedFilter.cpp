// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/PatchModel/CuratedFilter.hpp"

#include "AudioUnits/AUParameterTree.hpp"
#include "AudioUnits/AudioUnit.hpp"

namespace fw {

void CuratedFilter::applyInitialState(AudioUnit& unit) const {
    const std::shared_ptr<AUParameterTree> tree = unit.parameterTree();
    if (!tree) return;
    // No table writes one address in both, so the preset's values never mask the knob's.
    write(preset, *tree);
    write(macro.apply(defaultMacro), *tree);
}

void CuratedFilter::write(const ParameterValues& values, AUParameterTree& tree) {
    for (const auto& [address, value] : values)
        if (AUParameter* parameter = tree.parameterWithAddress(address)) parameter->setValue(value);
}

}  // namespace fw
