// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/Units/BuiltIn/DenoiseUnit.hpp"

#include "FerrowaveCore/Units/AudioUnitDescriptor.hpp"
#include "Foundation/Localization.hpp"

namespace fw {

// Registers the noise reducer and builds its parameter tree, whose two hooks pass the strength
// straight to and from the shared render state, so the tree forwards values instead of being their
// source.
void SpectralDenoiseAU::registerUnit() {
    registerSubclass<SpectralDenoiseAU>(
        {AudioComponentCode::effect, fourCharCode(subTypeCode), fourCharCode(manufacturerCode), 0, 0},
        componentName, 1);
}

SpectralDenoiseAU::SpectralDenoiseAU(const AudioComponentDescription& componentDescription,
                                     AudioComponentInstantiationOptions options)
    : BuiltInUnit(componentDescription, options) {
    AUParameterInfo info;
    info.identifier = "strength";
    info.name = localized("Stärke");
    info.address = strengthAddress;
    auto strength = AUParameterTree::createParameter(std::move(info));
    strength->setValue(0.5f);
    tree_ = AUParameterTree::createTree({strength});

    // The hooks keep the render state, not the unit: a host may hold a parameter longer than the unit.
    const std::shared_ptr<SpectralDenoiseState> state = sharedDsp();
    tree_->setImplementorValueObserver([state](AUParameter& parameter, AUValue value) {
        if (parameter.address() == strengthAddress) state->setStrength(value);
    });
    // Reads are answered from the render state, so a host sees the strength that is really in use;
    // an address other than strengthAddress reads as 0.
    tree_->setImplementorValueProvider([state](const AUParameter& parameter) {
        return parameter.address() == strengthAddress ? state->strength() : 0.0f;
    });
    // The parameter got its 0.5 before the observer was installed, so that assignment did not pass
    // through the hook. The render state is given the same start value here; change both together.
    dsp().setStrength(0.5f);
}

}  // namespace fw
